// Text helpers for bytes that come from outside: file names, tool output and
// files that should be UTF-8 but may not be.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf16.h"

namespace qelm::content {

// The platform's decoder: validity, and the bytes as UTF-8 text with each
// maximal invalid sequence replaced by U+FFFD.
using platform::is_valid_utf8;
using platform::lossy_utf8;

// Nothing when the bytes are valid UTF-8; otherwise the decoder's text, such as
// "invalid utf-8 sequence of 1 bytes from index 5" or "incomplete utf-8 byte
// sequence from index 7".
std::optional<std::string> utf8_error(std::string_view bytes);

// Unicode White_Space: the ASCII spaces and controls, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_unicode_whitespace(char32_t code_point);

// For valid UTF-8 text: without leading and trailing white space.
std::string_view trim_unicode_whitespace(std::string_view text);
// For valid UTF-8 text: the pieces between runs of white space, no empty ones.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);
// For valid UTF-8 text: its first `count` characters (all when fewer).
std::string_view first_characters(std::string_view text, std::size_t count);

// Lines split at line feeds, a carriage return right before a line feed
// dropped; a line feed at the very end makes no empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

// Decodes a code point at `at` of valid UTF-8 text and moves `at` past it.
char32_t next_code_point(std::string_view text, std::size_t& at);

// The text with the ASCII letters A-Z lowered; every other byte unchanged.
std::string ascii_lower(std::string_view text);
// Same length, and equal once the ASCII letters of both are lowered.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace qelm::content

#include <filesystem>

namespace qelm::content {

// A path as text for the page: its bytes as UTF-8, anything invalid replaced
// by U+FFFD.
std::string display_text(const std::filesystem::path& path);

// A path from UTF-8 text (the bytes themselves on Linux).
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace qelm::content
