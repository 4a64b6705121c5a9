// Brotli decompression of the embedded files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qelm::config {

// nullopt when the bytes are not a complete brotli stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace qelm::config
