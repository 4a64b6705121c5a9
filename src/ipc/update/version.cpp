/*
 * Parses version texts and orders the results. parse_version peels the text from the outside in: a
 * leading "v", the build metadata, the pre-release, and last the three core numbers.
 * compare_versions relies on what parsing has checked, above all that numeric identifiers carry no
 * leading zeros.
 */
#include "ipc/update/version.h"

#include <charconv>

namespace qelm::update {
namespace {

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Accepts "0" but not "01". A value beyond 64 bits makes from_chars report an error, which also
// gives nullopt.
std::optional<std::uint64_t> number(std::string_view text) {
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Keeps empty parts so that callers can reject them: "1..2" gives three parts, and empty text
// gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return parts;
}

bool identifier_ok(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok) return false;
    }
    return !(all_digits(id) && id.size() > 1 && id[0] == '0');
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    if (!text.empty() && text[0] == 'v') text.remove_prefix(1);
    // The plus is cut off first because build metadata may hold dashes: in "1.0.0+a-b" the dash
    // would otherwise be taken for the start of a pre-release.
    if (std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        for (auto id : split(text.substr(plus + 1), '.'))
            if (id.empty()) return std::nullopt;
        text = text.substr(0, plus);
    }
    Version version;
    if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            if (!identifier_ok(id)) return std::nullopt;
            version.pre_release.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

int compare_versions(const Version& a, const Version& b) {
    auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (int c = order(a.major, b.major)) return c;
    if (int c = order(a.minor, b.minor)) return c;
    if (int c = order(a.patch, b.patch)) return c;
    // A release ranks above its pre-releases.
    if (a.pre_release.empty() || b.pre_release.empty())
        return order(a.pre_release.empty(), b.pre_release.empty());
    for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
        const std::string& x = a.pre_release[i];
        const std::string& y = b.pre_release[i];
        bool x_num = all_digits(x), y_num = all_digits(y);
        if (x_num && y_num) {
            // Digits are compared as text, so identifiers too long for an integer still work: 9
            // against 10 is settled by length, 10 against 12 by the characters.
            if (int c = order(x.size(), y.size())) return c;  // no leading zeros
            if (int c = order(x.compare(y), 0)) return c;
        } else if (x_num != y_num) {
            return x_num ? -1 : 1;  // numeric identifiers rank lower
        } else if (int c = order(x.compare(y), 0)) {
            return c;
        }
    }
    // The shared identifiers are all equal here, so the longer list is newer: "alpha" comes before
    // "alpha.1".
    return order(a.pre_release.size(), b.pre_release.size());
}

}  // namespace qelm::update
