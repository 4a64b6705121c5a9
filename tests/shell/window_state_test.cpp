#include <gtest/gtest.h>

#include "shell/gtk/window_state.h"

namespace qelm::shell::gtk {
namespace {

TEST(WindowStateFile, SavesAndReadsBackByLabelKeepingOtherWindows) {
    WindowState state{1400, 900, 40, -20, true, false, false};
    std::string text = window_state_text(R"({"other": {"width": 5}})", "main", state);
    std::optional<WindowState> read = parse_window_state(text, "main");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->width, 1400);
    EXPECT_EQ(read->height, 900);
    EXPECT_EQ(read->x, 40);
    EXPECT_EQ(read->y, -20);
    EXPECT_TRUE(read->maximized);
    EXPECT_FALSE(read->fullscreen);
    EXPECT_NE(text.find("\"other\""), std::string::npos);
}

TEST(WindowStateFile, IgnoresMissingDamagedOrNonsenseEntries) {
    for (const char* text : {"", "not json", "[]", R"({"main": 3})", R"({"other": {}})",
                             R"({"main": {"width": 0, "height": 800, "x": 0, "y": 0}})",
                             R"({"main": {"width": 1280, "height": 800, "x": 0}})",
                             R"({"main": {"width": 1280.5, "height": 800, "x": 0, "y": 0}})",
                             R"({"main": {"width": 99999999, "height": 800, "x": 0, "y": 0}})"})
        EXPECT_FALSE(parse_window_state(text, "main").has_value()) << text;
    EXPECT_EQ(window_state_text("not json", "main", WindowState{10, 10, 0, 0}).find("not json"), std::string::npos);
}

}  // namespace
}  // namespace qelm::shell::gtk
