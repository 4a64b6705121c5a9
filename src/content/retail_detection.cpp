/*
 * Looks for the retail game folder in two stages. retail_candidates builds an ordered list of
 * starting folders from registry output, fixed drive folders and the user's home; search_retail
 * then walks them breadth-first until the caller's folder test accepts one. The registry query,
 * environment and folder test are passed in as functions, and detect_retail_folder supplies the
 * real system's query and environment. Earlier candidates are tested first, so the order of the
 * list decides which of several installations is found.
 */
#include "content/retail_detection.h"

#include <array>
#include <deque>
#include <system_error>

#include "content/unicode_text.h"
#include "platform/registry.h"
#include "platform/utf16.h"

namespace qelm::content {
namespace {

// Matched anywhere within a lowered name, as UTF-8 bytes, so "ra2" also accepts "RA2MD". Entries
// must be written in lower case, since only the folder name is lowered. A keyword with cased
// letters outside ASCII would need lower_for_keywords extended.
constexpr std::array<std::string_view, 13> keywords = {
    "red alert", "redalert", "ra2",     "yuri",         "westwood",
    "command",   "conquer",  "ea games", "origin",      "first decade",
    "steam",     "\u7EA2\u8B66", "\u7EA2\u8272\u8B66\u6212",
};

constexpr std::array<std::string_view, 6> drive_folders = {
    "Program Files (x86)", "Program Files", "Games", "Westwood", "EA Games", "Origin Games",
};

constexpr std::array<std::string_view, 4> user_folders = {"Downloads", "Desktop", "Documents",
                                                          "Games"};

// The name lower-cased as far as the keywords can tell. Every keyword is
// lower-case ASCII or caseless CJK, so only characters whose lower case holds
// ASCII letters matter: A-Z, U+0130 (lower case "i" and U+0307) and U+212A
// (lower case "k"). Every other character's lower case is neither, so it is
// kept as it is without changing any match.
std::string lower_for_keywords(std::string_view name) {
    const std::string text = lossy_utf8(name);
    std::string lower;
    lower.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = next_code_point(text, at);
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
        // This one character lowers to two: the 'i' is appended here and U+0307 goes through the
        // common append below.
        if (c == 0x0130) {
            lower += 'i';
            c = 0x0307;
        } else if (c == 0x212A) {
            c = U'k';
        }
        platform::append_utf8(lower, c);
    }
    return lower;
}

}  // namespace

// The nesting sets the priority: the whole of HKLM before HKCU, within each the WOW6432Node view
// before the plain one, and Yuri's Revenge before Red Alert 2.
std::vector<std::string> retail_registry_keys() {
    std::vector<std::string> keys;
    for (std::string_view root : {"HKLM", "HKCU"})
        for (std::string_view view : {"SOFTWARE\\WOW6432Node", "SOFTWARE"})
            for (std::string_view product : {"Yuri's Revenge", "Red Alert 2"})
                keys.push_back(std::string(root) + "\\" + std::string(view) + "\\Westwood\\" +
                               std::string(product));
    return keys;
}

// Cuts at the last separator and drops a run of separators before it, so "C:\Games\\x.exe" gives
// "C:\Games". A root keeps its separator: "C:\x.exe" gives "C:\", since "C:" alone would mean the
// drive's current folder, and "\x.exe" gives "\".
std::optional<std::string> windows_parent_path(std::string_view path) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    std::size_t last = path.find_last_of("\\/");
    if (last == std::string_view::npos) return std::nullopt;
    std::size_t end = last;
    while (end > 0 && separator(path[end - 1])) --end;
    if (end == 0) return std::string(path.substr(0, 1));  // \name: the root
    std::string_view parent = path.substr(0, end);
    if (parent.size() == 2 && parent[1] == ':') return std::string(path.substr(0, 3));  // C:\name
    return std::string(parent);
}

std::optional<std::string> registry_candidate(std::string_view reg_output) {
    const std::string text = lossy_utf8(reg_output);
    for (std::string_view line : split_lines(text)) {
        std::size_t type = line.find("REG_SZ");
        if (type == std::string_view::npos) continue;
        std::string_view rest = line.substr(type + 6);
        // Should the type name occur a second time on the line, the value ends before it;
        // otherwise find gives npos and the whole rest is kept.
        rest = rest.substr(0, rest.find("REG_SZ"));
        std::string_view value = trim_unicode_whitespace(rest);
        // The first line holding the type decides: an empty value there ends the search without
        // trying later lines.
        if (value.empty()) return std::nullopt;
        std::string lower = ascii_lower(value);
        // The lowered copy serves only this test; the result keeps the value's own case.
        // "C:\RA2\Game.EXE" gives "C:\RA2", and an .exe value without any separator gives nothing.
        if (lower.size() >= 4 && lower.ends_with(".exe")) return windows_parent_path(value);
        return std::string(value);
    }
    return std::nullopt;
}

// The registry is asked whatever the style, and a key without an answer is skipped. On Windows the
// list holds at most 8 + 5 × 6 + 4 = 42 entries. Nothing here checks that a folder exists;
// search_retail finds that out.
std::vector<std::string> retail_candidates(PathStyle style, const RegistryQuery& query,
                                           const platform::EnvLookup& env) {
    std::vector<std::string> candidates;
    for (const std::string& key : retail_registry_keys()) {
        auto output = query(key);
        if (!output) continue;
        if (auto candidate = registry_candidate(*output)) candidates.push_back(*candidate);
    }
    if (style == PathStyle::windows) {
        for (char drive : {'C', 'D', 'E', 'F', 'G'})
            for (std::string_view folder : drive_folders)
                candidates.push_back(std::string{drive} + ":\\" + std::string(folder));
    }
    auto home = env(style == PathStyle::windows ? "USERPROFILE" : "HOME");
    if (home) {
        for (std::string_view folder : user_folders)
            candidates.push_back(join_path(*home, folder, style));
    }
    return candidates;
}

bool folder_name_has_keyword(std::string_view name) {
    const std::string lower = lower_for_keywords(name);
    for (std::string_view keyword : keywords)
        if (lower.find(keyword) != std::string::npos) return true;
    return false;
}

std::optional<std::filesystem::path> search_retail(const std::vector<std::string>& candidates,
                                                   const FolderTest& is_retail,
                                                   RetailSearchLimits limits) {
    struct Queued {
        std::filesystem::path folder;
        int depth;
    };
    std::deque<Queued> queue;
    // Candidates enter without a keyword test, so "Downloads" is searched although its name holds
    // no keyword. Only the subfolders met later are filtered by name.
    for (const std::string& candidate : candidates) queue.push_back({path_from_utf8(candidate), 0});

    std::size_t examined = 0;
    while (!queue.empty()) {
        Queued next = std::move(queue.front());
        queue.pop_front();
        // Counts each folder taken from the queue, candidates that do not exist included. With the
        // default budget the 4000th is still tested and the 4001st ends the whole search.
        if (++examined > limits.folder_budget) return std::nullopt;
        if (is_retail(next.folder)) return next.folder;
        // This comes after the test, so with the default of 3 a folder at depth 3 is still listed
        // and its children at depth 4 are tested but not opened.
        if (next.depth > limits.deepest_listed) continue;

        std::error_code error;
        std::filesystem::directory_iterator entries(next.folder, error);
        // A folder that cannot be opened, or fails midway through listing, only ends its own loop;
        // the search goes on with the queue.
        for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
            const std::filesystem::path& entry = entries->path();
            if (!folder_name_has_keyword(display_text(entry.filename()))) continue;
            std::error_code kind_error;
            // The cheap name test has already run, so only matching entries cost this lookup. It
            // follows links, so a link back to a parent folder can be entered again; the depth
            // limit and the budget keep such a loop finite.
            if (std::filesystem::is_directory(entry, kind_error))
                queue.push_back({entry, next.depth + 1});
        }
    }
    return std::nullopt;
}

std::optional<std::string> detect_retail_folder(const FolderTest& is_retail) {
    auto query = [](std::string_view key) {
        return platform::query_registry_value(key, "InstallPath");
    };
    auto candidates = retail_candidates(native_path_style, query, platform::process_environment());
    auto found = search_retail(candidates, is_retail);
    if (!found) return std::nullopt;
    return display_text(*found);
}

}  // namespace qelm::content
