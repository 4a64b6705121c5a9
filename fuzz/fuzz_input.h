// Small helpers shared by the fuzz targets: the input as text or bytes, and
// splitting one input into two at its first NUL byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace qelm::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> as_bytes(const std::uint8_t* data, std::size_t size) {
    return {data, size};
}

// The part before the first NUL and the part after it (empty without one).
inline std::pair<std::string_view, std::string_view> split_at_nul(std::string_view text) {
    const auto nul = text.find('\0');
    if (nul == std::string_view::npos) return {text, {}};
    return {text.substr(0, nul), text.substr(nul + 1)};
}

// Stops the run with a report the fuzzer keeps, when a property fails.
[[noreturn]] void property_failed(const char* what);

}  // namespace qelm::fuzz
