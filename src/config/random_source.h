// Unpredictable bytes for the page's nonces.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace qelm::config {

// Fills the buffer; false when no random bytes could be had.
using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

// The system's cryptographic random generator. Any thread.
bool system_random(std::span<std::uint8_t> out);

}  // namespace qelm::config
