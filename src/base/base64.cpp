#include "base/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace qelm {

namespace {

bool in_alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string encode_base64(const Bytes& bytes) {
    if (bytes.empty()) return {};
    // OpenSSL counts in int: longer inputs go in pieces of whole groups.
    constexpr std::size_t piece = (INT_MAX / 4 / 3) * 3;
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    std::size_t out = 0;
    for (std::size_t in = 0; in < bytes.size(); in += piece) {
        std::size_t length = std::min(piece, bytes.size() - in);
        out += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + out),
                                                        bytes.data() + in, static_cast<int>(length)));
    }
    text.resize(out);
    return text;
}

std::optional<Bytes> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0 || text.size() > std::size_t(INT_MAX)) return std::nullopt;
    if (text.empty()) return Bytes{};
    // OpenSSL's decoder skips white space around the text and reads '=' as
    // zero bits anywhere: only the alphabet, and '=' only at the end.
    std::size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    if (!std::all_of(text.begin(), text.end() - std::ptrdiff_t(padding), in_alphabet)) return std::nullopt;
    Bytes bytes(text.size() / 4 * 3);
    int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

}  // namespace qelm
