// The tray icon's picture: the application icon, a 512 x 512 PNG with alpha,
// built into the program from icons/icon.png.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelm::shell::gtk {

extern const std::uint8_t* const kTrayIconPng;
extern const std::size_t kTrayIconPngSize;

}  // namespace qelm::shell::gtk
