/*
 * Turns the path of a page request into a key of the asset set. resolve_asset_path has the path
 * normalized, which decodes the escapes and then repairs the UTF-8, and tries the result and its
 * fallbacks against the set's keys. The repair has to follow the decoding, because escapes can
 * produce arbitrary bytes.
 */
#include "config/request_path.h"

namespace qelm::config {
namespace {

// -1 marks a character that is not a hex digit; percent_decode tests for it before it uses the
// values.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The number of bytes of a well-formed sequence starting with `lead` and the
// range its second byte must lie in; 0 for a byte that cannot start one.
struct SequenceShape {
    int length;
    unsigned char second_low, second_high;
};

// The narrowed second-byte ranges shut out overlong forms (E0, F0), surrogates (ED) and code
// points above U+10FFFF (F4). ED must be tested before the range E1 to EF, which contains it.
SequenceShape shape_of(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Decoded output is not scanned again, so "%2541" gives "%41" and not "A".
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += bytes[i++];
            continue;
        }
        SequenceShape shape = shape_of(lead);
        // Each maximal ill-formed part becomes one replacement character; the
        // byte that broke the sequence starts the next attempt.
        std::size_t end = i + 1;
        bool well_formed = shape.length > 0;
        // `end` moves only past bytes that fit. For E2 82 41 it stops at 41, so E2 82 becomes one
        // replacement character and "A" is read next.
        for (int k = 1; well_formed && k < shape.length; ++k, ++end) {
            if (end >= bytes.size()) {
                well_formed = false;
                break;
            }
            auto byte = static_cast<unsigned char>(bytes[end]);
            unsigned char low = k == 1 ? shape.second_low : 0x80, high = k == 1 ? shape.second_high : 0xBF;
            if (byte < low || byte > high) {
                well_formed = false;
                break;
            }
        }
        if (well_formed) {
            out.append(bytes.substr(i, end - i));
        } else {
            out += kReplacementCharacter;
        }
        i = end;
    }
    return out;
}

std::string normalize_request_path(std::string_view request_path) {
    // The trailing slash goes before decoding and the leading one after it, so "a%2F" keeps its
    // slash while "%2Fa" loses it.
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    std::string path = to_valid_utf8(percent_decode(request_path));
    if (path.starts_with('/')) path.erase(0, 1);
    if (path.empty()) path = "index.html";
    return path;
}

std::optional<std::string> resolve_asset_path(const AssetSet& assets, std::string_view request_path) {
    const std::string key = "/" + normalize_request_path(request_path);
    for (std::string candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if (assets.files.contains(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace qelm::config
