/*
 * Parses, prints and ranks semantic versions. The parser peels the text from the back, first the
 * build part at "+", then the pre-release at "-", and requires three numbers in what remains;
 * identifiers are kept as text. compare_precedence relies on what the parser has checked, above
 * all that numeric pre-release identifiers carry no leading zeros, so a version filled in by hand
 * must keep the same rules.
 */
#include "config/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace qelm::config {
namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool valid_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// The zero test lets "0" through but not "01". from_chars reports overflow, so
// 18446744073709551615 passes and 18446744073709551616 is refused.
bool parse_number(std::string_view s, std::uint64_t& out) {
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    return error == std::errc() && end == s.data() + s.size();
}

// Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// parser's check of each part then rejects them.
std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = s.find(separator, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += '.';
        out += part;
    }
    return out;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    auto invalid = [&] { return fail("invalid semantic version \"" + std::string(text) + "\""); };
    SemanticVersion version;

    std::string_view rest = text;
    // The "+" is looked for first because build identifiers may contain "-": in "1.0.0+a-b" the
    // dash must not start a pre-release.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        for (auto part : split(rest.substr(plus + 1), '.')) {
            if (!valid_identifier(part)) return invalid();
            version.build.emplace_back(part);
        }
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        for (auto part : split(rest.substr(dash + 1), '.')) {
            // Leading zeros are refused only in all-digit identifiers: "01" fails, "01a" passes.
            // Build identifiers accept both.
            if (!valid_identifier(part) || (all_digits(part) && part.size() > 1 && part[0] == '0'))
                return invalid();
            version.pre_release.emplace_back(part);
        }
        rest = rest.substr(0, dash);
    }
    auto core = split(rest, '.');
    if (core.size() != 3 || !parse_number(core[0], version.major) ||
        !parse_number(core[1], version.minor) || !parse_number(core[2], version.patch))
        return invalid();
    return version;
}

std::string SemanticVersion::to_string() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) out += "-" + join(pre_release);
    if (!build.empty()) out += "+" + join(build);
    return out;
}

int compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
    auto order = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (int c = order(a.major, b.major)) return c;
    if (int c = order(a.minor, b.minor)) return c;
    if (int c = order(a.patch, b.patch)) return c;
    // A release ranks above any of its pre-releases.
    if (a.pre_release.empty() || b.pre_release.empty())
        return order(a.pre_release.empty(), b.pre_release.empty());
    for (std::size_t i = 0; i < std::min(a.pre_release.size(), b.pre_release.size()); ++i) {
        const auto &x = a.pre_release[i], &y = b.pre_release[i];
        bool x_numeric = all_digits(x), y_numeric = all_digits(y);
        // Comparing digits as text needs no conversion, so identifiers too long for 64 bits still
        // rank correctly: "9" is below "10" by length, "10" below "11" by text.
        if (x_numeric && y_numeric) {
            // Equal-length digit strings without leading zeros compare as text.
            if (int c = order(x.size(), y.size())) return c;
            if (int c = order(x, y)) return c;
        } else if (x_numeric != y_numeric) {
            return x_numeric ? -1 : 1;  // numeric identifiers rank lower
        } else if (int c = order(x, y)) {
            return c;
        }
    }
    // The shared identifiers are all equal here, so the longer list is newer: 1.0.0-alpha ranks
    // below 1.0.0-alpha.1.
    return order(a.pre_release.size(), b.pre_release.size());
}

}  // namespace qelm::config
