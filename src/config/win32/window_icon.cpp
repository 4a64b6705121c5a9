/*
 * Reads the icon from the executable's own resources and turns it into the RGBA pixels of a
 * WindowIcon. default_window_icon loads the icon and owns its handle, icon_pixels copies the
 * colours out through GDI, and the handle is destroyed once the copy is made. A failed step gives
 * nullopt, not a partial image.
 */
#include <windows.h>

#include "config/window_icon.h"

namespace qelm::config {
namespace {

// The application icon group of the executable's resources.
constexpr WORD application_icon = 32512;

int metric_or_32(int index) {
    int value = GetSystemMetrics(index);
    return value > 0 ? value : 32;
}

std::optional<WindowIcon> icon_pixels(HICON icon) {
    ICONINFO info{};
    // GetIconInfo creates both bitmaps for the caller, who must delete them. Past this line the
    // function therefore runs on to its end, where they are freed, instead of returning early.
    if (!GetIconInfo(icon, &info)) return std::nullopt;
    std::optional<WindowIcon> result;
    BITMAP bitmap{};
    // An icon that consists of a mask alone has no hbmColor and gives nullopt.
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) && bitmap.bmWidth > 0 &&
        bitmap.bmHeight > 0) {
        WindowIcon image;
        image.width = static_cast<std::uint32_t>(bitmap.bmWidth);
        image.height = static_cast<std::uint32_t>(bitmap.bmHeight);
        image.rgba.resize(std::size_t{image.width} * image.height * 4);
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = bitmap.bmWidth;
        format.bmiHeader.biHeight = -bitmap.bmHeight;  // rows top to bottom
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        int rows = GetDIBits(screen, info.hbmColor, 0, image.height, image.rgba.data(), &format,
                             DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        if (rows == static_cast<int>(image.height)) {
            // Whether there is an alpha channel is known only after the last pixel, so the fill
            // needs a pass of its own. One nonzero alpha byte leaves all of them as read.
            bool any_alpha = false;
            for (std::size_t at = 0; at < image.rgba.size(); at += 4) {
                std::swap(image.rgba[at], image.rgba[at + 2]);  // BGRA to RGBA
                any_alpha = any_alpha || image.rgba[at + 3] != 0;
            }
            // An icon without an alpha channel is opaque.
            if (!any_alpha)
                for (std::size_t at = 3; at < image.rgba.size(); at += 4) image.rgba[at] = 255;
            result = std::move(image);
        }
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return result;
}

}  // namespace

// The executable's own icon group at the system's standard icon size; none
// when the program carries no such icon.
std::optional<WindowIcon> default_window_icon() {
    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(application_icon), IMAGE_ICON,
                             metric_or_32(SM_CXICON), metric_or_32(SM_CYICON), LR_DEFAULTCOLOR);
    if (!icon) return std::nullopt;
    auto pixels = icon_pixels(static_cast<HICON>(icon));
    // The icon was loaded without LR_SHARED, so it has to be destroyed here.
    DestroyIcon(static_cast<HICON>(icon));
    return pixels;
}

}  // namespace qelm::config
