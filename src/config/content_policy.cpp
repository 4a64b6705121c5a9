/*
 * Adds sources to one directive of a policy by cutting the text at semicolons, trimming each
 * piece, extending the first one whose name matches and joining the pieces again. Empty pieces
 * vanish and the spacing around separators becomes uniform, while the order of the directives and
 * the text inside the others stay as they were.
 */
#include "config/content_policy.h"

#include <algorithm>

namespace qelm::config {
namespace {

std::string_view trim(std::string_view s) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

bool same_name_ignoring_case(std::string_view directive, std::string_view name) {
    // Without whitespace find_first_of gives npos, and the whole directive counts as its name.
    std::string_view head = directive.substr(0, directive.find_first_of(" \t\n\r\f"));
    return head.size() == name.size() && std::equal(head.begin(), head.end(), name.begin(), [](char a, char b) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(a) == lower(b);
           });
}

}  // namespace

std::string add_policy_sources(std::string_view policy, std::string_view name,
                               const std::vector<std::string>& sources) {
    if (sources.empty()) return std::string(policy);
    std::string extra;
    // Each source brings its own leading space, so `extra` can be appended directly to a
    // directive's text.
    for (const auto& source : sources) extra += " " + source;

    std::vector<std::string> directives;
    bool found = false;
    std::size_t start = 0;
    while (start <= policy.size()) {
        // For the last piece min turns npos into the text's end; `start` then becomes size + 1,
        // which ends the loop.
        std::size_t end = std::min(policy.find(';', start), policy.size());
        std::string_view directive = trim(policy.substr(start, end - start));
        start = end + 1;
        if (directive.empty()) continue;
        std::string text(directive);
        // Only the first directive of a name counts; browsers ignore repeats.
        if (!found && same_name_ignoring_case(directive, name)) {
            text += extra;
            found = true;
        }
        directives.push_back(std::move(text));
    }
    if (!found) directives.push_back(std::string(name) + " 'self'" + extra);

    std::string out;
    for (const auto& directive : directives) {
        if (!out.empty()) out += "; ";
        out += directive;
    }
    return out;
}

}  // namespace qelm::config
