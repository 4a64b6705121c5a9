/*
 * Fills a buffer from the system's preferred generator, refusing sizes beyond ULONG; a
 * non-negative status from BCryptGenRandom means success.
 */
#include <windows.h>
#include <bcrypt.h>

#include <climits>

#include "config/random_source.h"

namespace qelm::config {

bool system_random(std::span<std::uint8_t> out) {
    if (out.size() > ULONG_MAX) return false;
    return BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

}  // namespace qelm::config
