/*
 * Converts between UTF-8 and UTF-16 one code point at a time and checks either for validity. The
 * decoders advance the caller's index by at least one unit, which makes the loops end, and they
 * clear the caller's valid flag on bad input but do not set it. The converters ignore that flag
 * and keep U+FFFD in the output, while the checks stop at the first bad sequence.
 */
#include "platform/utf16.h"

#include <cstdint>

namespace qelm::platform {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes one code point at text[i] and advances i past it. An ill-formed
// sequence yields U+FFFD and consumes its longest valid beginning (at least
// one byte), as the Unicode standard recommends.
char32_t decode_utf8(std::string_view text, std::size_t& i, bool& valid) {
    auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    // The caller must make sure that i is below text.size().
    std::uint8_t lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t trail;
    std::uint8_t low = 0x80, high = 0xBF;  // range of the first trailing byte
    char32_t code;
    // C0 and C1 could only begin overlong forms of ASCII, so they fall to the last branch, as do
    // stray trailing bytes and leads above F4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        code = lead & 0x0F;
        // After E0, a byte below A0 would encode a value under 0x800, which belongs in two bytes.
        // The bound for F0 likewise rejects values under 0x10000.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        ++i;
        valid = false;
        return replacement;
    }
    ++i;
    for (std::size_t k = 0; k < trail; ++k, low = 0x80, high = 0xBF) {
        // The offending byte is not consumed, as it may begin the next character: E2 82 41 gives
        // U+FFFD and then the letter A.
        if (i >= text.size() || byte(i) < low || byte(i) > high) {
            valid = false;
            return replacement;
        }
        // For E2 82 AC, code goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (byte(i) & 0x3F);
        ++i;
    }
    return code;
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes one code point at text[i] and advances i past it; an unpaired
// surrogate yields U+FFFD.
char32_t decode_utf16(std::u16string_view text, std::size_t& i, bool& valid) {
    char16_t unit = text[i++];
    if (is_high_surrogate(unit) && i < text.size() && is_low_surrogate(text[i])) {
        char32_t low = text[i++];
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
        valid = false;
        return replacement;
    }
    return unit;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Enough without growing: a sequence of four bytes gives two units, and shorter or bad ones
    // give one.
    out.reserve(text.size());
    bool valid = true;
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = decode_utf8(text, i, valid);
        if (code < 0x10000) {
            out += static_cast<char16_t>(code);
        } else {
            // Undoes the pairing in decode_utf16: 0x1F600 becomes 0xF600, whose upper bits 0x3D
            // give D83D and lower ten bits 0x200 give DE00.
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        }
    }
    return out;
}

// The code is not checked here, so callers must pass a value up to 0x10FFFF that is no surrogate,
// as both decoders return. 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    // Only a starting size, since one unit can need three bytes.
    out.reserve(text.size());
    bool valid = true;
    for (std::size_t i = 0; i < text.size();) append_utf8(out, decode_utf16(text, i, valid));
    return out;
}

std::string lossy_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    // U+FFFD takes three bytes, so a lone bad byte adds two; the spare 8 cover four of these
    // before the string may have to grow.
    out.reserve(bytes.size() + 8);
    bool valid = true;
    for (std::size_t i = 0; i < bytes.size();) append_utf8(out, decode_utf8(bytes, i, valid));
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    bool valid = true;
    // Stops at the first bad sequence; empty input is valid.
    for (std::size_t i = 0; i < bytes.size() && valid;) decode_utf8(bytes, i, valid);
    return valid;
}

bool is_valid_utf16(std::u16string_view text) {
    bool valid = true;
    for (std::size_t i = 0; i < text.size() && valid;) decode_utf16(text, i, valid);
    return valid;
}

}  // namespace qelm::platform
