/*
 * Brings the application up in a fixed order: shared state and runtime, application context, shell
 * host, dispatcher, callbacks, then the event loop. Commands from the page go through the shell's
 * command handler to the dispatcher, while the tray, close-request and page-gone paths share the
 * page_ready held in the managed state. setup_launcher runs as the shell's set-up hook and returns
 * its failures as a Status; run_launcher and build_context pass theirs to abandon_start_up.
 */
#include "main/launcher.h"

#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>

#include "base/managed_state.h"
#include "commands/main_window.h"
#include "commands/page_ready.h"
#include "commands/tray_menu.h"
#include "config/embedded_assets.h"
#include "engine/temp_cleanup.h"
#include "ipc/dispatcher.h"
#include "ipc/runtime.h"
#include "main/startup.h"
#include "main/test_hooks.h"
#include "platform/app_paths.h"
#include "shell/host.h"

namespace qelm::launcher {

namespace {

// Builds the application context on its own thread with a large stack;
// every failure ends the process.
config::AppContext build_context(ForcedFailure forced) {
    // Both locals are captured by reference and read right after run_on_large_stack, so the
    // closure must have finished when that call returns.
    std::optional<config::AppContext> context;
    std::string failure;
    auto build = [&] {
        // Leaves the context empty with a text set, so a forced failure takes the same path as a
        // real one.
        if (forced == ForcedFailure::context) {
            failure = "forced for a test";
            return;
        }
        try {
            Result<config::AppContext> built = config::build_app_context(config::embedded_asset_set());
            if (built) context = std::move(built.value());
            else failure = built.error();
        } catch (const std::exception& error) {
            failure = error.what();
        }
    };
    // EAGAIN is what thread creation reports when resources run out; 0 forces nothing.
    Status started = run_on_large_stack(build, forced == ForcedFailure::thread ? EAGAIN : 0);
    if (!started) abandon_start_up(started.error());
    if (!context) abandon_start_up("the generated application context failed during creation: " + failure);
    return std::move(*context);
}

}  // namespace

Status setup_launcher(shell::Host& shell, const std::vector<std::string>& arguments,
                      const PageReady& page_ready, std::chrono::system_clock::time_point started) {
    Status tray = shell.create_tray("main", ipc::main_tray_spec(shell, page_ready));
    if (!tray) return pass_on(tray);

    // The std::thread constructor throws when no thread can be started. The detached thread may
    // outlive this call, so it owns copies of the folder path and the start time.
    try {
        std::thread([temp_dir = shell.paths().temp_dir, started] {
            engine::clean_temp_work_folders(temp_dir, started);
        }).detach();
    } catch (const std::system_error& error) {
        return fail(std::string("unable to start the cleanup thread: ") + error.what());
    }

    if (has_argument(arguments, kHiddenArgument)) {
        if (shell::Window* window = shell.window("main")) window->hide();
    }
    return {};
}

void run_launcher(const std::vector<std::string>& arguments, std::span<const ipc::CommandRow> commands) {
    // Taken before any other work, so folders this run creates count as changed since the start
    // and the cleanup leaves them alone.
    const auto started = std::chrono::system_clock::now();
    ForcedFailure forced = forced_failure_from_environment();

    // The state every command and callback shares, registered before anything
    // can run; it lives until the process ends.
    auto* state = new ManagedState();
    // Not deleted either: tasks on its threads hold references to the state and the runtime
    // through their CommandContext copies.
    auto* runtime = new ipc::Runtime();

    static const config::AppContext context = build_context(forced);

    shell::HostOptions options;
    options.paths = platform::system_app_paths(context.config.identifier);
    options.automation = automation_requested(arguments);
    // release() leaves the host without an owner, so the raw pointer the dispatcher and the
    // callbacks hold stays valid.
    shell::Host* shell = shell::make_host(std::move(options), context).release();
    auto* dispatcher = new ipc::Dispatcher(CommandContext{*shell, *state, *runtime}, commands);

    shell->set_second_instance_handler([shell](std::vector<std::string>) { ipc::handle_second_instance(*shell); });
    // The arguments are captured by reference, so the hook must not run after the caller's vector
    // is gone.
    shell->set_setup_hook([&arguments, state, started](shell::Host& app) {
        return setup_launcher(app, arguments, state->page_ready, started);
    });
    shell->set_close_request_handler(
        [shell, state] { return !ipc::handle_close_request(*shell, state->page_ready); });
    shell->set_page_gone_handler([state] { ipc::page_process_gone(state->page_ready); });
    shell->set_command_handler([dispatcher](std::string_view name, Json args, shell::Respond respond) {
        return dispatcher->dispatch(name, std::move(args), std::move(respond));
    });

    Result<int> ran = shell->run(arguments);
    if (!ran) abandon_start_up("error while running the QELM80Z launcher: " + ran.error());
}

}  // namespace qelm::launcher
