#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>

#include "platform/sha256.h"

namespace qelm::platform {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256Digest digest{};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool done = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 &&
                BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    // BCryptHashData takes at most 4 GiB at a time.
    for (std::size_t at = 0; done && at < bytes.size();) {
        ULONG step = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - at, 0x40000000));
        done = BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + at), step, 0) >= 0;
        at += step;
    }
    done = done && BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    // The SHA-256 provider is part of every supported Windows; a digest that
    // cannot be made would silently match nothing, so stop instead.
    if (!done) std::abort();
    return digest;
}

}  // namespace qelm::platform
