/*
 * Decodes UTF-8 strictly and builds text helpers on that. decode_step judges one sequence at a
 * time; utf8_error stops at the first bad one, while next_code_point turns it into U+FFFD and goes
 * on, and the helpers that trim, split at white space or cut text walk through it. They return
 * views into the caller's text, which must outlive them. Line splitting and ASCII lowering work on
 * single bytes, which cannot hit the inside of a character, since every byte of a multi-byte one
 * is 0x80 or above.
 */
#include "content/unicode_text.h"

#include "platform/path_text.h"

namespace qelm::content {
namespace {

// An invalid step keeps code_point 0, but its length is at least 1, so a caller that adds the
// length always moves forward.
struct Step {
    char32_t code_point = 0;
    std::size_t length = 1;  // bytes used, or the invalid sequence's length
    bool valid = false;
    bool truncated = false;  // the sequence was cut off by the end of the text
};

bool in(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// One step of a strict decoder. An invalid sequence is the longest prefix of a
// well-formed sequence that the bytes start with (at least one byte), so that
// every such prefix becomes exactly one replacement character.
Step decode_step(std::string_view bytes, std::size_t at) {
    // Nothing checks the bounds here: `at` must lie inside the text, and the loop below tests the
    // size before each later byte.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1, true, false};

    std::size_t need = 0;
    // Four lead bytes narrow the range of the second byte: E0 and F0 would otherwise allow
    // overlong forms, ED the surrogates, and F4 values above 10FFFF.
    unsigned char second_low = 0x80, second_high = 0xBF;
    char32_t value = 0;
    // C0 and C1 could only begin overlong forms of ASCII, so they are refused below together with
    // stray continuation bytes.
    if (in(lead, 0xC2, 0xDF)) {
        need = 1;
        value = lead & 0x1F;
    } else if (in(lead, 0xE0, 0xEF)) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (in(lead, 0xF0, 0xF4)) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        return {0, 1, false, false};
    }
    for (std::size_t i = 1; i <= need; ++i) {
        // Truncated means that all bytes up to the end fitted: a final E2 82 gives length 2. E2 41
        // is invalid with length 1 instead, and 41 is then decoded on its own.
        if (at + i >= bytes.size()) return {0, i, false, true};
        const unsigned char next = byte(i);
        const bool fits = i == 1 ? in(next, second_low, second_high) : in(next, 0x80, 0xBF);
        if (!fits) return {0, i, false, false};
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    return {value, need + 1, true, false};
}

}  // namespace

// The index is where the bad sequence starts, not the byte that broke it: 61 62 C3 28 reports 1
// bytes from index 2.
std::optional<std::string> utf8_error(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        Step step = decode_step(bytes, at);
        if (!step.valid) {
            if (step.truncated)
                return "incomplete utf-8 byte sequence from index " + std::to_string(at);
            return "invalid utf-8 sequence of " + std::to_string(step.length) +
                   " bytes from index " + std::to_string(at);
        }
        at += step.length;
    }
    return std::nullopt;
}

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// `at` must be below the text's size on entry.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    Step step = decode_step(text, at);
    at += step.length;
    return step.valid ? step.code_point : 0xFFFD;
}

// One forward pass: begin is fixed at the first character that is not white space and end moves
// behind each later one, so inner spaces stay. " a b " gives begin 1 and end 4.
std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0, end = 0;
    bool seen = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        if (!is_unicode_whitespace(next_code_point(text, at))) {
            if (!seen) begin = start;
            seen = true;
            end = at;
        }
    }
    return seen ? text.substr(begin, end - begin) : std::string_view{};
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::optional<std::size_t> piece_start;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const bool space = is_unicode_whitespace(next_code_point(text, at));
        // start is where the space begins, so the piece ends before it; further spaces of the same
        // run find no open piece.
        if (space && piece_start) {
            pieces.push_back(text.substr(*piece_start, start - *piece_start));
            piece_start.reset();
        } else if (!space && !piece_start) {
            piece_start = start;
        }
    }
    if (piece_start) pieces.push_back(text.substr(*piece_start));
    return pieces;
}

// Counts code points, not bytes: a count of 2 on C3 A9 61 62 keeps three bytes.
std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken)
        next_code_point(text, at);
    return text.substr(0, at);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t feed = text.find('\n', start);
        // Without a line feed after it, the last line keeps a final carriage return.
        if (feed == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, feed - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = feed + 1;
    }
    return lines;
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    // Compared by hand rather than with tolower, whose result depends on the locale.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

}  // namespace qelm::content

namespace qelm::content {

// Through the platform's conversions: on Windows a path is UTF-16, which
// std::filesystem would refuse to convert when it is not valid.
std::string display_text(const std::filesystem::path& path) { return platform::path_display_text(path); }

std::filesystem::path path_from_utf8(std::string_view text) { return platform::path_from_utf8(text); }

}  // namespace qelm::content
