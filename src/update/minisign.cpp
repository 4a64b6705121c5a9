/*
 * Splits key and signature texts into lines, decodes their base64 blocks, cuts these at fixed
 * offsets and lets OpenSSL do the Ed25519 checks. verify_minisign uses the parsed key twice: for
 * the package's signature, and for the global signature over that signature plus the trusted
 * comment. Layout, algorithm and key id are tested before any cryptography, so a wrong key gets
 * its own message. Success needs both checks to pass.
 */
#include "update/minisign.h"

#include "base/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace qelm::update {
namespace {

using ByteVector = std::vector<std::uint8_t>;

std::string_view strip_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The views point into the text, which must outlive them. Blank lines are kept, but a final
// newline adds no entry: "a", CR LF, "b", CR LF gives two.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        lines.push_back(strip_cr(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool ed25519_verify(const std::array<std::uint8_t, 32>& key, std::span<const std::uint8_t> signature,
                    std::span<const std::uint8_t> message) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; the whole message must then be
    // given in one call.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

std::optional<ByteVector> blake2b512(std::span<const std::uint8_t> data) {
    ByteVector digest(64);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_blake2b512(), nullptr) != 1 ||
        length != 64)
        return std::nullopt;
    return digest;
}

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
    std::string_view line;
    for (std::string_view candidate : lines_of(text)) {
        if (candidate.empty() || candidate.starts_with(untrusted_prefix)) continue;
        line = candidate;
        break;
    }
    auto decoded = decode_base64(line);
    // The build settings carry the whole key file as base64.
    if (decoded && decoded->size() > 42 && text.find('\n') == std::string_view::npos) {
        // The inner call skips the comment line this text starts with, so the recursion goes one
        // level deep. The key is returned by value and does not refer to this local text.
        std::string file(decoded->begin(), decoded->end());
        if (file.starts_with(untrusted_prefix)) return parse_minisign_public_key(file);
    }
    // The 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which is why the copies below
    // start at 2 and 10.
    if (!decoded || decoded->size() != 42 || (*decoded)[0] != 'E' || (*decoded)[1] != 'd')
        return fail("the update public key is not a minisign public key");
    MinisignPublicKey key;
    std::copy_n(decoded->begin() + 2, 8, key.key_id.begin());
    std::copy_n(decoded->begin() + 10, 32, key.key.begin());
    return key;
}

Status verify_minisign(std::span<const std::uint8_t> data, std::string_view signature,
                       const MinisignPublicKey& key) {
    auto lines = lines_of(signature);
    // The signature block is on the second line and the global signature on the fourth; lines
    // after that are ignored.
    if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) ||
        !lines[2].starts_with(trusted_prefix))
        return fail("the update signature is malformed");
    auto signature_block = decode_base64(lines[1]);
    auto global_signature = decode_base64(lines[3]);
    // The block is 2 bytes of algorithm, 8 of key id and 64 of signature, 74 in all. The sizes
    // must be known before the fixed offsets below are read.
    if (!signature_block || signature_block->size() != 74 || !global_signature ||
        global_signature->size() != 64)
        return fail("the update signature is malformed");

    const ByteVector& block = *signature_block;
    bool prehashed;
    if (block[0] == 'E' && block[1] == 'D') prehashed = true;
    else if (block[0] == 'E' && block[1] == 'd') prehashed = false;
    else return fail("the update signature uses an unknown algorithm");
    // The id only tells keys apart; the proof is the signature check that follows.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), block.begin() + 2))
        return fail("the update is signed with another key");
    std::span<const std::uint8_t> signature_bytes(block.data() + 10, 64);

    bool valid;
    if (prehashed) {
        auto digest = blake2b512(data);
        if (!digest) return fail("the update signature could not be checked");
        valid = ed25519_verify(key.key, signature_bytes, *digest);
    } else {
        valid = ed25519_verify(key.key, signature_bytes, data);
    }
    if (!valid) return fail("the update's signature does not match the package");

    // The global signature covers the signature and the trusted comment.
    std::string_view comment = lines[2].substr(trusted_prefix.size());
    // The order matters: for a 20-byte comment the signed message is the 64 signature bytes, then
    // the comment without its prefix or line end, 84 bytes in all.
    ByteVector signed_comment(signature_bytes.begin(), signature_bytes.end());
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (!ed25519_verify(key.key, *global_signature, signed_comment))
        return fail("the update signature's trusted comment does not verify");
    return {};
}

}  // namespace qelm::update
