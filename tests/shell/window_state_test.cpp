/*
 * Tests how a window's size, position and flags last from one run to the next. The file tests
 * write and read JSON text with one entry per window label, and expect no state at all from
 * missing or implausible content. The memory tests feed a WindowStateMemory with reports of
 * geometry and flags in the order a window could give them, then look at what it would save:
 * reports from a hidden or maximized window must not replace the last normal geometry.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "shell/gtk/window_state.h"
#include "support/fake_app.h"

namespace qelm::shell::gtk {
namespace {

TEST(WindowStateFile, SavesAndReadsBackByLabelKeepingOtherWindows) {
    // The values are width, height, x and y, followed by the flags, maximized and fullscreen
    // first. A negative y is a real position, as on a monitor above the main one, and must come
    // back unchanged.
    WindowState state{1400, 900, 40, -20, true, false, false};
    // The old text goes in together with the new state, so that the entries of other labels are
    // carried over into the result.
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
    // The texts fail for different reasons: no JSON object, an entry that is not an object, no
    // entry for the label, a zero width, a missing y, a width that is not whole, and a width
    // beyond any screen.
    for (const char* text : {"", "not json", "[]", R"({"main": 3})", R"({"other": {}})",
                             R"({"main": {"width": 0, "height": 800, "x": 0, "y": 0}})",
                             R"({"main": {"width": 1280, "height": 800, "x": 0}})",
                             R"({"main": {"width": 1280.5, "height": 800, "x": 0, "y": 0}})",
                             R"({"main": {"width": 99999999, "height": 800, "x": 0, "y": 0}})"})
        EXPECT_FALSE(parse_window_state(text, "main").has_value()) << text;
    // Damaged old text is dropped and not carried along, or the new file would be as unreadable as
    // the old one.
    EXPECT_EQ(window_state_text("not json", "main", WindowState{10, 10, 0, 0}).find("not json"), std::string::npos);
}

// A state file that is not a plain small file gives the defaults at once: a
// pipe would block the start, a link to an endless device would fill memory.
TEST(WindowStateFile, ReadsOnlyASmallRegularFile) {
    // The cases that write a file all start from this valid text, so a refusal can only come from
    // the kind or the size of the file.
    const std::string good = window_state_text("", "main", WindowState{1280, 800, 10, 20});
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        bool read;
    };
    // The last case adds window_state_file_limit spaces to the valid text. JSON allows blanks
    // after a value, so only the size, which exceeds the limit by the length of good, can lead to
    // the refusal.
    const Case cases[] = {
        {"regular", [&](const auto& file) { std::ofstream(file) << good; }, true},
        {"missing", [](const auto&) {}, false},
        {"pipe", [](const auto& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, false},
        {"link to /dev/zero", [](const auto& file) { std::filesystem::create_symlink("/dev/zero", file); }, false},
        {"folder", [](const auto& file) { std::filesystem::create_directory(file); }, false},
        {"over the limit",
         [&](const auto& file) { std::ofstream(file) << good << std::string(window_state_file_limit, ' '); },
         false},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        std::filesystem::path file = dir.path() / ".window-state.json";
        c.make(file);
        // The pipe has no writer, so a plain blocking open would wait here without end: a mistake
        // would show as a hanging test, not as a failed expectation.
        std::optional<WindowState> read = parse_window_state(read_window_state_file(file), "main");
        EXPECT_EQ(read.has_value(), c.read) << c.name;
        if (read) {
            EXPECT_EQ(read->x, 10) << c.name;
        }
    }
}

// Gives the state that would be saved. When there is none the test is marked failed but goes on
// with a default state, since reading an empty optional would be undefined.
WindowState saved_of(const WindowStateMemory& memory) {
    std::optional<WindowState> state = memory.to_save();
    EXPECT_TRUE(state.has_value());
    return state.value_or(WindowState{});
}

// Hiding the window (to the tray) and quitting: the hidden window reports
// (0,0), and the next start must open where the window last was.
TEST(WindowStateMemory, KeepsTheLastGeometryOfTheShownWindow) {
    WindowStateMemory memory;
    EXPECT_FALSE(memory.to_save().has_value());
    // The first argument tells whether the window is shown. A report from a window not shown yet
    // gives nothing to save.
    memory.geometry_seen(false, 1280, 800, 0, 0);
    EXPECT_FALSE(memory.to_save().has_value());

    memory.geometry_seen(true, 1200, 700, 40, 30);
    // Here the first argument is true for a hidden window, the opposite sense to geometry_seen;
    // maximized and fullscreen follow it.
    memory.flags_seen(true, false, false);
    memory.geometry_seen(false, 1200, 700, 0, 0);
    WindowState state = saved_of(memory);
    EXPECT_EQ(state.x, 40);
    EXPECT_EQ(state.y, 30);
    EXPECT_EQ(state.width, 1200);

    // Once the window is shown again its reports count again, and the newer position replaces
    // (40,30).
    memory.geometry_seen(true, 1100, 650, 70, 80);
    EXPECT_EQ(saved_of(memory).x, 70);
}

TEST(WindowStateMemory, KeepsTheRestoredStateWhileHiddenFromTheStart) {
    WindowStateMemory memory;
    memory.restored(WindowState{1300, 850, 25, 35, true, false, false});
    // The window has not been shown in this run, so only the restored state knows its place; the
    // reported (0,0) must not overwrite it.
    memory.geometry_seen(false, 1300, 850, 0, 0);
    WindowState state = saved_of(memory);
    EXPECT_EQ(state.x, 25);
    EXPECT_EQ(state.y, 35);
    EXPECT_TRUE(state.maximized);
}

// A maximized or fullscreen window keeps the normal size it comes back to,
// and hiding does not clear the flags it is shown again with.
TEST(WindowStateMemory, KeepsTheNormalGeometryAndFlagsAcrossMaximizeAndHide) {
    WindowStateMemory memory;
    memory.geometry_seen(true, 1200, 700, 40, 30);
    memory.flags_seen(false, true, false);
    // This is the size of the maximized window. It must not replace the normal 1200 x 700 at
    // (40,30), to which the window returns.
    memory.geometry_seen(true, 1600, 1000, 0, 0);
    // The hidden window reports both flags as cleared. Taking that over would lose the maximized
    // state.
    memory.flags_seen(true, false, false);
    memory.geometry_seen(false, 1600, 1000, 0, 0);
    WindowState state = saved_of(memory);
    EXPECT_TRUE(state.maximized);
    EXPECT_EQ(state.width, 1200);
    EXPECT_EQ(state.x, 40);

    // Flags reported by a shown window do count, and they replace both earlier values.
    memory.flags_seen(false, false, true);
    EXPECT_FALSE(saved_of(memory).maximized);
    EXPECT_TRUE(saved_of(memory).fullscreen);
}

}  // namespace
}  // namespace qelm::shell::gtk
