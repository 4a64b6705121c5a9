/*
 * Decodes PNG bytes, among them the icon built into the program, to 8-bit RGBA with libpng's
 * simplified API: the first call reads the header, the chosen format then fixes the buffer's size,
 * and the second call writes the pixels.
 */
#include "config/window_icon.h"

#include <png.h>

#include <cstring>

#include "config/default_icon_png.h"

namespace qelm::config {

std::optional<WindowIcon> decode_png_icon(std::span<const std::uint8_t> png) {
    if (png.empty()) return std::nullopt;
    png_image image;
    // libpng wants the structure zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    WindowIcon icon;
    icon.width = image.width;
    icon.height = image.height;
    icon.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return icon;
}

std::optional<WindowIcon> default_window_icon() {
    return decode_png_icon(std::span(kDefaultIconPng, kDefaultIconPngSize));
}

}  // namespace qelm::config
