#include <gtest/gtest.h>

#include <webkit2/webkit2.h>

#include "shell/gtk/glib_holders.h"
#include "shell/gtk/web_view.h"

namespace qelm::shell::gtk {
namespace {

using PressureSettings = Holder<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;

// The page's process checks its memory at WebKit's own interval: each check
// reads the process's whole memory map, which at a shorter interval is most
// of what an idle window costs. Its marks are the page's own.
TEST(PageMemoryPressure, ChecksAtWebKitsIntervalWithThePagesMarks) {
    PressureSettings page(new_page_memory_pressure_settings());
    PressureSettings webkit_default(webkit_memory_pressure_settings_new());
    EXPECT_EQ(webkit_memory_pressure_settings_get_poll_interval(page.get()),
              webkit_memory_pressure_settings_get_poll_interval(webkit_default.get()));
    EXPECT_EQ(webkit_memory_pressure_settings_get_memory_limit(page.get()), 1000u);
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_conservative_threshold(page.get()), 0.033);
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_strict_threshold(page.get()), 0.9);
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_kill_threshold(page.get()), 0);
}

}  // namespace
}  // namespace qelm::shell::gtk
