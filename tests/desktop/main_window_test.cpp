/*
 * Runs the window commands and the close and second-launch handlers against a fake app whose main
 * window logs each call by name, so both the order of calls and the resulting flags can be
 * checked. Commands reach the app through context, while the handlers are given app and the
 * page_ready state directly. That state decides who deals with a close: qelm_page_ready hands
 * closes to the page as events, and page_process_gone gives them back to the window.
 */
#include <gtest/gtest.h>

#include "commands/main_window.h"
#include "commands/page_ready.h"
#include "support/command_fixture.h"
#include "support/fake_app.h"

namespace qelm::ipc {
namespace {

struct MainWindowTest : testing::CommandFixture {};

TEST_F(MainWindowTest, ShowBringsAHiddenMinimizedWindowToTheFront) {
    app.main_window.visible = false;
    app.main_window.minimized = true;
    auto answer = qelm_show(context);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), Json(nullptr));
    // The order is part of the contract: the window is shown and restored before it asks for
    // focus.
    EXPECT_EQ(app.main_window.calls, (std::vector<std::string>{"show", "unminimize", "set_focus"}));
    EXPECT_TRUE(app.main_window.visible);
    EXPECT_FALSE(app.main_window.minimized);
    EXPECT_TRUE(app.main_window.focused);
}

TEST_F(MainWindowTest, ToggleMaximizeTwiceRestores) {
    ASSERT_TRUE(qelm_toggle_maximize(context).ok());
    EXPECT_TRUE(app.main_window.maximized);
    ASSERT_TRUE(qelm_toggle_maximize(context).ok());
    EXPECT_FALSE(app.main_window.maximized);
    EXPECT_EQ(app.main_window.calls, (std::vector<std::string>{"maximize", "unmaximize"}));
}

TEST_F(MainWindowTest, HideAndMinimize) {
    ASSERT_TRUE(qelm_hide(context).ok());
    ASSERT_TRUE(qelm_minimize(context).ok());
    EXPECT_EQ(app.main_window.calls, (std::vector<std::string>{"hide", "minimize"}));
}

// Hidden with nowhere to come back from, the window would be lost: without a
// tray host (or without the tray icon at all) hiding minimizes instead.
TEST_F(MainWindowTest, HideMinimizesWithoutATrayHost) {
    app.main_tray.shown_by_host = false;
    ASSERT_TRUE(qelm_hide(context).ok());
    EXPECT_FALSE(tray_hosted(app));
    app.has_tray = false;
    ASSERT_TRUE(qelm_hide(context).ok());
    app.has_tray = true;
    app.main_tray.shown_by_host = true;
    ASSERT_TRUE(qelm_hide(context).ok());
    EXPECT_TRUE(tray_hosted(app));
    // The log gathers all three hides: no host, no tray icon, then both present. Only the last
    // really hides.
    EXPECT_EQ(app.main_window.calls, (std::vector<std::string>{"minimize", "minimize", "hide"}));
}

TEST_F(MainWindowTest, EveryWindowCommandAnswersNullWithoutAWindow) {
    app.has_window = false;
    // The four commands share one signature, so a single loop can hold them.
    for (auto command : {qelm_show, qelm_hide, qelm_minimize, qelm_toggle_maximize}) {
        auto answer = command(context);
        ASSERT_TRUE(answer.ok());
        EXPECT_EQ(answer.value(), Json(nullptr));
    }
    handle_second_instance(app);
    // has_window only withholds the window; the fake one still exists, so its empty log shows that
    // nothing reached it.
    EXPECT_TRUE(app.main_window.calls.empty());
}

TEST_F(MainWindowTest, CloseGoesAheadUntilThePageIsReady) {
    // False lets the native close go on; true means the page has been asked instead.
    EXPECT_FALSE(handle_close_request(app, state.page_ready));
    EXPECT_TRUE(app.events().empty());

    ASSERT_TRUE(qelm_page_ready(context).ok());
    EXPECT_TRUE(handle_close_request(app, state.page_ready));
    // Asking again while the first request is unanswered sends a second event; requests are not
    // merged.
    EXPECT_TRUE(handle_close_request(app, state.page_ready));
    auto events = app.events();
    ASSERT_EQ(events.size(), 2u);  // one per request
    for (const auto& event : events) {
        EXPECT_EQ(event.name, "qelm://close-requested");
        EXPECT_EQ(event.payload, Json(nullptr));
    }
}

TEST_F(MainWindowTest, AfterTheWebProcessDiesCloseIsNativeUntilTheNextReady) {
    ASSERT_TRUE(qelm_page_ready(context).ok());
    page_process_gone(state.page_ready);
    EXPECT_FALSE(handle_close_request(app, state.page_ready));
    EXPECT_TRUE(app.events().empty());

    ASSERT_TRUE(qelm_page_ready(context).ok());
    EXPECT_TRUE(handle_close_request(app, state.page_ready));
    // Only the close after the second ready is counted, since the one in between sent nothing.
    EXPECT_EQ(app.events().size(), 1u);
}

TEST_F(MainWindowTest, SecondLaunchShowsTheWindow) {
    app.main_window.visible = false;
    app.main_window.minimized = true;
    handle_second_instance(app);
    EXPECT_EQ(app.main_window.calls, (std::vector<std::string>{"show", "unminimize", "set_focus"}));
}

}  // namespace
}  // namespace qelm::ipc
