/*
 * Pulls the text of inline scripts out of an HTML page by scanning the string forward once,
 * without building a tree. inline_scripts finds each script start tag, has read_opening_tag walk
 * its attributes to learn where the tag ends and whether it has a src, then takes everything up to
 * the next closing tag. One offset only moves forward, and an unfinished tag or element ends the
 * scan, keeping the scripts found so far.
 */
#include "embed_assets/inline_scripts.h"

#include <algorithm>
#include <cctype>

namespace qelm::embed {
namespace {

// The cast matters: std::tolower is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from) {
    // Clamped because an iterator past text.end() would be undefined.
    auto at = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                          needle.begin(), needle.end(), [](char a, char b) { return lower(a) == lower(b); });
    return at == text.end() ? std::string_view::npos : static_cast<std::size_t>(at - text.begin());
}

struct OpeningTag {
    std::size_t end = std::string_view::npos;  // just past its ">"
    bool has_src = false;
};

// Reads the attributes of a start tag from `at` (just past "<script") up to
// its closing ">"; quoted values may hold ">".
OpeningTag read_opening_tag(std::string_view html, std::size_t at) {
    OpeningTag tag;
    while (at < html.size()) {
        char c = html[at];
        if (c == '>') {
            tag.end = at + 1;
            return tag;
        }
        if (is_space(c) || c == '/') {
            ++at;
            continue;
        }
        std::size_t name_start = at;
        while (at < html.size() && !is_space(html[at]) && html[at] != '=' && html[at] != '>' && html[at] != '/')
            ++at;
        std::string name(html.substr(name_start, at - name_start));
        std::transform(name.begin(), name.end(), name.begin(), lower);
        // Whole names are compared, so "SRC" or a src without a value counts, but "data-src" does
        // not.
        if (name == "src") tag.has_src = true;
        while (at < html.size() && is_space(html[at])) ++at;
        if (at < html.size() && html[at] == '=') {
            ++at;
            while (at < html.size() && is_space(html[at])) ++at;
            if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
                std::size_t close = html.find(html[at], at + 1);
                // An unclosed quote runs to the end of the input, so tag.end stays npos and the
                // caller stops.
                at = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                while (at < html.size() && !is_space(html[at]) && html[at] != '>') ++at;
            }
        }
    }
    return tag;
}

}  // namespace

std::vector<std::string> inline_scripts(std::string_view html) {
    std::vector<std::string> scripts;
    std::size_t at = 0;
    while ((at = find_ignoring_case(html, "<script", at)) != std::string_view::npos) {
        at += 7;
        // "<scripts>" or "<script-x>" is another element.
        if (at < html.size() && !is_space(html[at]) && html[at] != '>' && html[at] != '/') continue;
        OpeningTag tag = read_opening_tag(html, at);
        if (tag.end == std::string_view::npos) break;
        std::size_t close = find_ignoring_case(html, "</script", tag.end);
        if (close == std::string_view::npos) break;
        // Copied byte for byte, whitespace included: in "<script>a()</script>" tag.end is 8 and
        // close is 11, giving "a()".
        if (!tag.has_src) scripts.emplace_back(html.substr(tag.end, close - tag.end));
        at = close + 8;
    }
    return scripts;
}

}  // namespace qelm::embed
