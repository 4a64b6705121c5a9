/*
 * Decides whether a signature text was made for the release being offered. The trusted comment
 * line is cut out of the text, its version word is picked out, and that word is compared first as
 * plain text with the offered version, then by precedence with the running one. The helpers pass
 * views into the caller's signature text, which must stay alive until the check returns.
 */
#include "update/signed_version.h"

#include <optional>
#include <string>

#include "config/semantic_version.h"

namespace qelm::update {
namespace {

constexpr std::string_view trusted_comment_prefix = "trusted comment: ";
constexpr std::string_view version_prefix = "version:";

std::string_view trusted_comment(std::string_view signature) {
    // The leading newline keeps the search off "untrusted comment: ", which ends in the same
    // words.
    std::size_t start = signature.find(std::string("\n") + std::string(trusted_comment_prefix));
    if (start == std::string_view::npos) return {};
    signature.remove_prefix(start + 1 + trusted_comment_prefix.size());
    std::string_view line = signature.substr(0, signature.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The value of the comment's one `version:` word; nullopt when there is none
// or more than one.
std::optional<std::string_view> signed_version(std::string_view comment) {
    std::optional<std::string_view> found;
    while (!comment.empty()) {
        // One separator is dropped per turn, so two spaces in a row give an empty word, which
        // fails the prefix test and is skipped.
        std::size_t end = comment.find_first_of(" \t");
        std::string_view word = comment.substr(0, end);
        if (word.starts_with(version_prefix)) {
            if (found) return std::nullopt;
            found = word.substr(version_prefix.size());
        }
        if (end == std::string_view::npos) break;
        comment.remove_prefix(end + 1);
    }
    // A bare "version:" counts as no version.
    if (found && found->empty()) return std::nullopt;
    return found;
}

}  // namespace

Status check_signed_version(std::string_view signature, std::string_view offered, std::string_view running) {
    auto version = signed_version(trusted_comment(signature));
    if (!version) return fail("the update signature carries no version");
    // Compared as text, so a signature for 1.0.0+a does not serve an offer of 1.0.0+b, although
    // the two have equal precedence.
    if (*version != offered)
        return fail("the update is signed for version " + std::string(*version) + ", not " + std::string(offered));
    auto signed_for = config::parse_semantic_version(*version);
    if (!signed_for) return fail("the update signature's version is not a valid version");
    auto current = config::parse_semantic_version(running);
    if (!current) return fail("the running version is not a valid version");
    // Equal counts as not newer: signed 0.1.4 on a running 0.1.4 compares as 0 and is refused.
    if (config::compare_precedence(*signed_for, *current) <= 0)
        return fail("the update's version " + std::string(*version) + " is not newer than the running " +
                    std::string(running));
    return {};
}

}  // namespace qelm::update
