/*
 * Covers the tray from its labels to its effects. Labels become a list of menu items,
 * qelm_set_tray installs them on the fake tray, and the two event handlers turn menu choices and
 * icon clicks into window calls, page events or an exit. describe flattens a menu into strings so
 * that whole menus can be compared at once. The page_ready state matters for quit: with a live
 * page the choice is sent as an event, otherwise the app exits by itself.
 */
#include <gtest/gtest.h>


#include "commands/page_ready.h"
#include "commands/tray_menu.h"
#include "ipc/dispatcher.h"
#include "support/dispatch.h"
#include "support/fake_app.h"

namespace qelm::ipc {
namespace {

// The menu as "id:text" entries, "-" for a separator, "(disabled)" marked.
std::vector<std::string> describe(const std::vector<shell::TrayItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        if (item.separator) out.push_back("-");
        else out.push_back(item.id + ":" + item.text + (item.enabled ? "" : " (disabled)"));
    }
    return out;
}

// The order of the members matters: app needs the path of dir, and dispatcher is built from app,
// state and runtime. Being last, it is also destroyed first.
struct TrayTest : ::testing::Test {
    testing::TempDir dir;
    testing::FakeApp app{dir.path()};
    ManagedState state;
    Runtime runtime;
    Dispatcher dispatcher{CommandContext{app, state, runtime}, ipc::command_table()};

    CommandResult call(std::string_view name, Json args) {
        return testing::call_command(dispatcher, name, std::move(args));
    }
};

TEST_F(TrayTest, DefaultMenu) {
    // Without a search label there is no search entry at all, neither a disabled nor an empty one.
    EXPECT_EQ(describe(build_tray_menu(default_tray_labels())),
              (std::vector<std::string>{"status:QELM80Z (disabled)", "-", "open:QELM80Z", "-", "quit:Quit"}));
}

TEST_F(TrayTest, SetTrayWithAndWithoutSearch) {
    // Labels come as an object or as an array in the order status, open, search, quit. A missing
    // key and a null in third place both drop the search entry. In the menu search stands before
    // open, unlike in the array.
    struct Case {
        Json labels;
        std::vector<std::string> menu;
    } cases[] = {
        {Json::parse(R"({"status":"Online","open":"Open","search":"Find match","quit":"Exit"})"),
         {"status:Online (disabled)", "-", "search:Find match", "open:Open", "-", "quit:Exit"}},
        {Json::parse(R"({"status":"Online","open":"Open","quit":"Exit"})"),
         {"status:Online (disabled)", "-", "open:Open", "-", "quit:Exit"}},
        {Json::parse(R"(["Online","Open",null,"Exit"])"),
         {"status:Online (disabled)", "-", "open:Open", "-", "quit:Exit"}},
        {Json::parse(R"(["Online","Open","Find","Exit"])"),
         {"status:Online (disabled)", "-", "search:Find", "open:Open", "-", "quit:Exit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labels.dump());
        auto answer = call("qelm_set_tray", {{"labels", c.labels}});
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(answer.value(), Json(nullptr));
        EXPECT_EQ(describe(app.main_tray.menu), c.menu);
    }
}

TEST_F(TrayTest, SetTrayFailureKeepsTheOldMenuAndNoTrayIsNull) {
    // Installs a known menu first, so there is something to keep when the next call is refused.
    ASSERT_TRUE(call("qelm_set_tray", {{"labels", {"a", "b", nullptr, "c"}}}).ok());
    auto before = describe(app.main_tray.menu);
    app.main_tray.fail_with = "menu facility refused";
    auto refused = call("qelm_set_tray", {{"labels", {"x", "y", "z", "w"}}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "menu facility refused");
    // The refused labels must leave no trace, not even a partly changed menu.
    EXPECT_EQ(describe(app.main_tray.menu), before);

    // The failure set above is still in force, so a null answer shows that the missing tray is
    // noticed before any menu is set.
    app.has_tray = false;
    auto none = call("qelm_set_tray", {{"labels", {"x", "y", "z", "w"}}});
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value(), Json(nullptr));
}

TEST_F(TrayTest, MenuChoicesBeforeAndAfterReady) {
    app.main_window.visible = false;
    // Open is handled natively and needs no page, so it sends no event.
    handle_tray_menu_event(app, state.page_ready, "open");
    EXPECT_TRUE(app.main_window.visible);
    EXPECT_TRUE(app.events().empty());

    // Search is sent to the page even before it has reported ready, while quit at this stage ends
    // the app with code 0.
    handle_tray_menu_event(app, state.page_ready, "search");
    handle_tray_menu_event(app, state.page_ready, "quit");
    EXPECT_EQ(app.exit_code(), 0);
    auto events = app.events();
    ASSERT_EQ(events.size(), 1u);  // search only; quit exited without an event
    EXPECT_EQ(events[0].name, "qelm://tray");
    EXPECT_EQ(events[0].payload, Json("search"));
}

TEST_F(TrayTest, QuitAfterReadyGoesToThePage) {
    // Sets the flag directly instead of going through the qelm_page_ready command.
    state.page_ready.ready = true;
    handle_tray_menu_event(app, state.page_ready, "quit");
    // The app must not exit by itself here; the page has been told and decides.
    EXPECT_EQ(app.exit_code(), std::nullopt);
    auto events = app.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "qelm://tray");
    EXPECT_EQ(events[0].payload, Json("quit"));

    // A dead page cannot answer: quit is native again.
    page_process_gone(state.page_ready);
    handle_tray_menu_event(app, state.page_ready, "quit");
    EXPECT_EQ(app.exit_code(), 0);
    // Still the one event from the first quit, as the second went straight to the exit.
    EXPECT_EQ(app.events().size(), 1u);
}

TEST_F(TrayTest, OnlyAReleasedLeftClickShowsTheWindow) {
    using shell::TrayIconEvent, shell::MouseButton, shell::ButtonState;
    using Kind = TrayIconEvent::Kind;
    // Each case differs from the accepted one in a single field. The kinds other than click carry
    // a released left button, so only the kind can be the reason they are ignored.
    struct Case {
        TrayIconEvent event;
        bool shows;
    } cases[] = {
        {{Kind::click, MouseButton::left, ButtonState::released}, true},
        {{Kind::click, MouseButton::left, ButtonState::pressed}, false},
        {{Kind::click, MouseButton::right, ButtonState::released}, false},
        {{Kind::click, MouseButton::middle, ButtonState::released}, false},
        {{Kind::double_click, MouseButton::left, ButtonState::released}, false},
        {{Kind::enter, MouseButton::left, ButtonState::released}, false},
        {{Kind::move, MouseButton::left, ButtonState::released}, false},
        {{Kind::leave, MouseButton::left, ButtonState::released}, false},
    };
    for (const auto& c : cases) {
        // Without this, the calls made by the first case would count for all the later ones.
        app.main_window.calls.clear();
        handle_tray_icon_event(app, c.event);
        EXPECT_EQ(!app.main_window.calls.empty(), c.shows);
    }
}

}  // namespace
}  // namespace qelm::ipc
