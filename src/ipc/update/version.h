// Release versions as the update manifest writes them: MAJOR.MINOR.PATCH,
// optionally with a pre-release after "-" and build metadata after "+", in
// the usual precedence (a pre-release comes before its release; build
// metadata does not count).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::update {

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers
};

// nullopt when the text is not such a version. A leading "v" is accepted.
std::optional<Version> parse_version(std::string_view text);

// Negative, zero or positive as a is older than, as old as, or newer than b.
int compare_versions(const Version& a, const Version& b);

}  // namespace qelm::update
