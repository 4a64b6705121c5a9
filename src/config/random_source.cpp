/*
 * Fills a buffer through OpenSSL's RAND_bytes, refusing sizes that its int length parameter cannot
 * hold.
 */
#include "config/random_source.h"

#include <openssl/rand.h>

#include <climits>

namespace qelm::config {

bool system_random(std::span<std::uint8_t> out) {
    if (out.size() > static_cast<std::size_t>(INT_MAX)) return false;
    return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

}  // namespace qelm::config
