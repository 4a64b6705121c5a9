/*
 * Turns byte arrays into padded base64 text and back. Both directions work in 24-bit groups, three
 * bytes against four characters. Decoding looks characters up in a reverse table derived from the
 * encoder's alphabet at compile time, so the two cannot drift apart. Neither function keeps state
 * between calls.
 */
#include "shell/gtk/base64.h"

#include <array>
#include <cstdint>

namespace qelm::shell::gtk {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Has its two top bits set, which no 6-bit value (0 to 63) has; the decoder's 0xC0 test depends on
// that.
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_values() {
    std::array<std::uint8_t, 256> values{};
    for (auto& value : values) value = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i) values[std::uint8_t(kAlphabet[i])] = i;
    return values;
}
constexpr std::array<std::uint8_t, 256> kValues = make_values();

}  // namespace

std::string encode_base64(const Bytes& bytes) {
    // Rounds up to whole groups, so 4 bytes give 8 characters. Prefilling with '=' means the tail
    // below writes no padding: the single byte 0x4D becomes "TQ==".
    std::string text((bytes.size() + 2) / 3 * 4, '=');
    std::size_t in = 0, out = 0;
    for (; in + 3 <= bytes.size(); in += 3) {
        std::uint32_t group = (std::uint32_t(bytes[in]) << 16) | (std::uint32_t(bytes[in + 1]) << 8) | bytes[in + 2];
        text[out++] = kAlphabet[group >> 18];
        text[out++] = kAlphabet[(group >> 12) & 63];
        text[out++] = kAlphabet[(group >> 6) & 63];
        text[out++] = kAlphabet[group & 63];
    }
    std::size_t rest = bytes.size() - in;
    if (rest) {
        std::uint32_t group = std::uint32_t(bytes[in]) << 16;
        if (rest == 2) group |= std::uint32_t(bytes[in + 1]) << 8;
        text[out++] = kAlphabet[group >> 18];
        text[out++] = kAlphabet[(group >> 12) & 63];
        if (rest == 2) text[out++] = kAlphabet[(group >> 6) & 63];
    }
    return text;
}

std::optional<Bytes> decode_base64(std::string_view text) {
    if (text.size() % 4) return std::nullopt;
    std::size_t padding = 0;
    // A nonempty text has at least four characters here, so looking at the second to last is in
    // range.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    Bytes bytes(text.size() / 4 * 3 - padding);
    std::size_t out = 0;
    for (std::size_t in = 0; in < text.size(); in += 4) {
        bool last = in + 4 == text.size();
        std::uint8_t a = kValues[std::uint8_t(text[in])], b = kValues[std::uint8_t(text[in + 1])];
        // Only the final group's counted padding reads as zero; '=' elsewhere looks up as kInvalid
        // and fails the text.
        std::uint8_t c = last && padding == 2 ? 0 : kValues[std::uint8_t(text[in + 2])];
        std::uint8_t d = last && padding >= 1 ? 0 : kValues[std::uint8_t(text[in + 3])];
        if ((a | b | c | d) & 0xC0) return std::nullopt;
        std::uint32_t group = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | d;
        bytes[out++] = std::uint8_t(group >> 16);
        // The buffer is already shortened by the padding, so these checks drop the filler bytes of
        // the last group.
        if (out < bytes.size()) bytes[out++] = std::uint8_t(group >> 8);
        if (out < bytes.size()) bytes[out++] = std::uint8_t(group);
    }
    return bytes;
}

}  // namespace qelm::shell::gtk
