// Runs the tray icon of the launcher over a recording shell, for the tray
// test: the window's operations, events and exits are printed on standard
// output, and commands arrive on standard input, one per line:
//   invoke <command> <json arguments>   dispatch a command, print its answer
//   window                              print the window operations so far
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "commands/command_table.h"
#include "commands/tray_menu.h"
#include "ipc/dispatcher.h"
#include "shell/gtk/tray_icon_png.h"
#include "shell/gtk/tray_status_notifier.h"
#include "support/fake_app.h"

namespace {

using namespace qelm;

struct HarnessApp : testing::FakeApp {
    using FakeApp::FakeApp;
    GMainLoop* loop = nullptr;
    // Set by main once the tray exists. It cannot be given earlier, because building the tray
    // needs this app first. The pointer does not own the tray.
    shell::TrayIcon* real_tray = nullptr;

    shell::TrayIcon* tray(std::string_view id) override { return id == "main" ? real_tray : nullptr; }
    Status emit(std::string_view event, const Json& payload) override {
        // A string_view need not end in a null byte, so its length is passed as the precision,
        // which printf takes as an int.
        std::printf("event %.*s %s\n", static_cast<int>(event.size()), event.data(), payload.dump().c_str());
        std::fflush(stdout);
        return FakeApp::emit(event, payload);
    }
    void exit(int code) override {
        std::printf("exit %d\n", code);
        // _Exit does not flush stdio buffers, so without this the exit line would be lost when
        // output goes to a pipe. It also skips the destructors in main.
        std::fflush(stdout);
        std::_Exit(code);
    }
};

struct Harness {
    HarnessApp* app;
    ipc::Dispatcher* dispatcher;
};

// Runs on the main loop for each waiting line. TRUE keeps the watch; end of input or a read error
// ends the loop and, with FALSE, removes the watch.
gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
    auto* harness = static_cast<Harness*>(data);
    gchar* line = nullptr;
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(harness->app->loop);
        return FALSE;
    }
    std::string text(line);
    g_free(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text == "window") {
        std::string calls;
        for (const auto& call : harness->app->main_window.calls) calls += call + ",";
        std::printf("window %s\n", calls.c_str());
    } else if (text.starts_with("invoke ")) {
        std::string rest = text.substr(7);
        // Only the first space separates, so the JSON may contain spaces: "invoke x {"a": 1}"
        // gives the name "x" and the arguments {"a": 1}. With no space the arguments are an empty
        // object.
        std::size_t space = rest.find(' ');
        std::string name = rest.substr(0, space);
        Json args = space == std::string::npos ? Json::object() : Json::parse(rest.substr(space + 1));
        harness->dispatcher->dispatch(name, args, [](CommandResult result) {
            if (result) std::printf("answer %s\n", result.value().dump().c_str());
            else std::printf("error %s\n", result.error().c_str());
        });
    }
    std::fflush(stdout);
    return TRUE;
}

}  // namespace

int main() {
    testing::TempDir dir;
    HarnessApp app(dir.path());
    // Starting hidden and minimized gives the tray's commands something to change, so that the
    // window operations they cause can be seen.
    app.main_window.visible = false;
    app.main_window.minimized = true;
    ManagedState state;
    ipc::Runtime runtime;
    ipc::Dispatcher dispatcher(CommandContext{app, state, runtime}, ipc::command_table());
    app.loop = g_main_loop_new(nullptr, FALSE);

    auto tray = shell::gtk::create_status_notifier_item(
        {ipc::main_tray_spec(app, state.page_ready), std::span(shell::gtk::kTrayIconPng, shell::gtk::kTrayIconPngSize)});
    if (!tray) {
        std::fprintf(stderr, "tray: %s\n", tray.error().c_str());
        return 3;
    }
    app.real_tray = tray->get();
    Harness harness{&app, &dispatcher};
    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    // Watching for hang-up as well lets on_input notice when the other side closes the pipe, so
    // the program ends with its test. The harness is passed by address and lives in main until the
    // loop is over.
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), on_input, &harness);
    // Printed after the tray is created and the input watched, so a reader that waits for this
    // line can send commands at once.
    std::printf("ready\n");
    std::fflush(stdout);
    g_main_loop_run(app.loop);
    return 0;
}
