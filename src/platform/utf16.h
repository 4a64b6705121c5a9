// Text conversions for the system calls of Windows, which take UTF-16 while
// the rest of the launcher speaks UTF-8. Pure functions, so that both builds
// test them.
#pragma once

#include <string>
#include <string_view>

namespace qelm::platform {

// Each ill-formed sequence (its longest valid beginning, or one byte) becomes
// U+FFFD; everything else is kept.
std::u16string utf8_to_utf16(std::string_view text);

// A surrogate without its partner becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// The text with each ill-formed UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Appends the code point's UTF-8 form.
void append_utf8(std::string& out, char32_t code);
bool is_valid_utf16(std::u16string_view text);

}  // namespace qelm::platform
