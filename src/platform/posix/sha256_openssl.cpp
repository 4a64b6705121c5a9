/*
 * Hashes the whole span with one OpenSSL call that writes into a zero-initialised 32-byte digest.
 */
#include <openssl/evp.h>

#include "platform/sha256.h"

namespace qelm::platform {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

}  // namespace qelm::platform
