// The application icon as PNG bytes; the build generates the definition
// from icons/ (empty when the build has no icon).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelm::config {

extern const std::uint8_t* const kDefaultIconPng;
extern const std::size_t kDefaultIconPngSize;

}  // namespace qelm::config
