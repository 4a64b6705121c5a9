#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shell/gtk/tray_icon_png.h"
#include "shell/gtk/tray_status_notifier.h"

namespace qelm::shell::gtk {
namespace {

// The launcher does not run without its tray icon: with no session bus to
// export it on, creating the icon fails and says why.
TEST(TrayCreation, FailsWithoutASessionBus) {
    ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qelm-test/bus", 1), 0);
    StatusNotifierSettings settings;
    settings.id = "com.qelm80z.launcher";
    settings.tooltip = "QELM80Z";
    settings.icon_png = std::span(kTrayIconPng, kTrayIconPngSize);
    auto tray = create_status_notifier_item(std::move(settings));
    ASSERT_FALSE(tray.ok());
    EXPECT_TRUE(tray.error().starts_with("no session bus for the tray icon: ")) << tray.error();
}

// The picture built into the program for the tray is the application icon
// of 512 x 512 pixels with alpha (its PNG header says so).
TEST(TrayCreation, ThePictureIsTheLargeApplicationIconWithAlpha) {
    ASSERT_GT(kTrayIconPngSize, 33u);
    auto byte = [](std::size_t at) { return static_cast<std::uint32_t>(kTrayIconPng[at]); };
    auto big_endian = [&](std::size_t at) {
        return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    };
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kTrayIconPng) + 12, 4), "IHDR");
    EXPECT_EQ(big_endian(16), 512u);  // width
    EXPECT_EQ(big_endian(20), 512u);  // height
    EXPECT_EQ(byte(25), 6u);          // colour type: RGB with alpha
}

}  // namespace
}  // namespace qelm::shell::gtk
