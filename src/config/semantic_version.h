// Semantic versions (major.minor.patch with optional pre-release and build
// parts), as the package information and the updater use them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qelm::config {

struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers
    std::vector<std::string> build;        // ignored for precedence

    std::string to_string() const;
    bool operator==(const SemanticVersion&) const = default;
};

// Strict parsing: no leading "v", no leading zeros in numbers, no empty
// identifiers.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Version precedence: negative when a is older than b, 0 when they rank the
// same (build metadata does not count), positive when a is newer.
int compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace qelm::config
