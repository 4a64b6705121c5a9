// The default icon of windows that have none of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qelm::config {

struct WindowIcon {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// Decodes a PNG image; nullopt when it cannot be read.
std::optional<WindowIcon> decode_png_icon(std::span<const std::uint8_t> png);

// The application icon built into the program, or nullopt when the build
// had none or it cannot be read; windows then simply have no default icon.
std::optional<WindowIcon> default_window_icon();

}  // namespace qelm::config
