// Which system's path rules a pure function applies. The rules of both
// systems are plain functions, so each is tested on every system.
#pragma once

#include <string>
#include <string_view>

#include "platform/os_family.h"

namespace qelm::platform {

// The system whose rules apply: the platform's one notion of it.
using PathStyle = OsFamily;
inline constexpr PathStyle native_path_style = this_os;

inline bool is_separator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::windows && c == '\\');
}

// The base followed by the relative part, with one separator between them
// (none after an empty base or one that already ends with a separator).
inline std::string join_path(std::string_view base, std::string_view relative, PathStyle style) {
    std::string joined(base);
    if (!joined.empty() && !is_separator(joined.back(), style))
        joined += style == PathStyle::windows ? '\\' : '/';
    joined += relative;
    return joined;
}

// Whether the text is a path that does not depend on the current folder: on
// Windows a drive letter with a root (C:\x) or a network or device path
// (\\server\share); C:x and \x are relative. On Linux one that begins with
// a slash. The empty text is never absolute.
inline bool is_absolute_path(std::string_view text, PathStyle style) {
    if (style == PathStyle::posix) return !text.empty() && text.front() == '/';
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (text.size() >= 3 && letter(text[0]) && text[1] == ':' && is_separator(text[2], style))
        return true;
    return text.size() >= 2 && is_separator(text[0], style) && is_separator(text[1], style);
}

}  // namespace qelm::platform
