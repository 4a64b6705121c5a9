#include <gtest/gtest.h>

#include <cstdlib>

#include "config/default_icon_png.h"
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
    settings.icon_png = std::span(config::kDefaultIconPng, config::kDefaultIconPngSize);
    auto tray = create_status_notifier_item(std::move(settings));
    ASSERT_FALSE(tray.ok());
    EXPECT_TRUE(tray.error().starts_with("no session bus for the tray icon: ")) << tray.error();
}

}  // namespace
}  // namespace qelm::shell::gtk
