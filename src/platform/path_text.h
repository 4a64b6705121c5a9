// Paths to and from the launcher's UTF-8 text. On Windows a path is UTF-16
// and std::filesystem would read a narrow string in the ANSI code page, so
// code shared by both builds converts through these, never through
// path(std::string) or path::string().
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qelm::platform {

// The path named by UTF-8 text (ill-formed sequences become U+FFFD on
// Windows, where a path must be Unicode; on POSIX the bytes are kept).
std::filesystem::path path_from_utf8(std::string_view text);

// The path as display text: anything that is not valid Unicode is shown as
// U+FFFD.
std::string path_display_text(const std::filesystem::path& path);

// The path as UTF-8, or nothing when it is not valid Unicode.
std::optional<std::string> path_to_utf8(const std::filesystem::path& path);

}  // namespace qelm::platform
