/*
 * Checks and repairs UTF-8 by walking the bytes one sequence at a time. sequence_at judges each
 * sequence; is_valid_utf8 stops at the first bad one, while lossy_utf8 replaces it and resumes
 * behind it, so valid text comes out unchanged.
 */
#include "content/utf8_text.h"

namespace qelm::content {
namespace {

// Length of the valid sequence at `at`, or 0 with `bad` set to the number of
// bytes that form the invalid maximal subpart (at least 1).
std::size_t sequence_at(std::string_view bytes, std::size_t at, std::size_t& bad) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(at);
    bad = 1;
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed ranges refuse overlong forms after E0 and F0, surrogates after ED, and
        // values above 10FFFF after F4.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) {
            bad = i;
            return 0;
        }
        unsigned char next = byte(at + i);
        unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        if (next < lo || next > hi) {
            // i equals the number of bytes that fitted, lead included: F0 9F 41 sets 2, and 41 is
            // then judged as a lead byte.
            bad = i;
            return 0;
        }
    }
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0, bad = 0; at < bytes.size();) {
        std::size_t length = sequence_at(bytes, at, bad);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    // Only a starting size: one bad byte grows to the three bytes of U+FFFD.
    text.reserve(bytes.size());
    for (std::size_t at = 0, bad = 0; at < bytes.size();) {
        std::size_t length = sequence_at(bytes, at, bad);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            at += bad;
        } else {
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    return text;
}

}  // namespace qelm::content
