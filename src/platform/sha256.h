// SHA-256 through the system's cryptography: OpenSSL's libcrypto on Linux,
// the CNG primitives (BCrypt) on Windows, where no OpenSSL is at hand.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qelm::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);

}  // namespace qelm::platform
