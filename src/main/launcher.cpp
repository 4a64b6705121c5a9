#include "main/launcher.h"

#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>

#include "ipc/dispatcher.h"
#include "ipc/managed_state.h"
#include "ipc/runtime.h"
#include "main/pending_hooks.h"
#include "main/startup.h"
#include "platform/app_paths.h"
#include "shell/gtk/gtk_shell.h"

namespace qelm::launcher {

namespace {

constexpr const char* kCloseRequestedEvent = "qelm://close-requested";

// Builds the application context on its own thread with a large stack;
// every failure ends the process.
config::AppContext build_context(ForcedFailure forced) {
    std::optional<config::AppContext> context;
    std::string failure;
    auto build = [&] {
        if (forced == ForcedFailure::context) {
            failure = "forced by QELM_TEST_FAIL";
            return;
        }
        try {
            context = config::build_app_context(config::embedded_assets());
        } catch (const std::exception& error) {
            failure = error.what();
        }
    };
    Status started = run_on_large_stack(build, forced == ForcedFailure::thread ? EAGAIN : 0);
    if (!started) abandon_start_up(started.error());
    if (!context) abandon_start_up("the generated application context failed during creation: " + failure);
    return std::move(*context);
}

// The main window's close request: closes while the page is not ready,
// else is handed to the page.
bool close_request_allowed(shell::App& app, PageReady& page_ready) {
    if (!page_ready.ready.load()) return true;
    (void)app.emit(kCloseRequestedEvent, Json(nullptr));
    return false;
}

// A second launch brings the running launcher's window to the front.
void bring_main_window_forward(shell::App& app) {
    shell::Window* window = app.window("main");
    if (!window) return;
    window->show();
    window->unminimize();
    window->set_focus();
}

}  // namespace

Status setup_launcher(shell::gtk::GtkShell& shell, const std::vector<std::string>& arguments) {
    Status tray = pending::create_tray(shell);
    if (!tray) return tray;

    try {
        std::thread([paths = shell.paths()] { pending::clean_temp_work_folders(paths); }).detach();
    } catch (const std::system_error& error) {
        return fail(std::string("unable to start the cleanup thread: ") + error.what());
    }

    if (has_argument(arguments, kHiddenArgument)) {
        if (shell::Window* window = shell.window("main")) window->hide();
    }
    return {};
}

void run_launcher(const std::vector<std::string>& arguments) {
    ForcedFailure forced = forced_failure_from(std::getenv("QELM_TEST_FAIL"));

    // The state every command and callback shares, registered before anything
    // can run; it lives until the process ends.
    auto* state = new ManagedState();
    auto* runtime = new ipc::Runtime();

    static const config::AppContext context = build_context(forced);

    shell::gtk::ShellOptions options;
    options.paths = platform::system_app_paths(context.config.identifier);
    options.automation = has_argument(arguments, kAutomationArgument);
    auto* shell = new shell::gtk::GtkShell(std::move(options), context);
    auto* dispatcher = new ipc::Dispatcher(CommandContext{*shell, *state, *runtime});

    shell->set_second_instance_handler([shell](std::vector<std::string>) { bring_main_window_forward(*shell); });
    shell->set_setup_hook([&arguments](shell::gtk::GtkShell& app) { return setup_launcher(app, arguments); });
    shell->set_close_request_handler([shell, state] { return close_request_allowed(*shell, state->page_ready); });
    shell->set_command_handler([dispatcher](std::string_view name, Json args, shell::gtk::Respond respond) {
        return dispatcher->dispatch(name, std::move(args), std::move(respond));
    });

    Result<int> ran = shell->run(arguments);
    if (!ran) abandon_start_up("error while running the QELM80Z launcher: " + ran.error());
}

}  // namespace qelm::launcher
