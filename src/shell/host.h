// The desktop shell as start-up sees it: the application handle plus what
// only start-up does (installing handlers, creating the tray icon, running
// the event loop). make_host is defined by the shell that is built (GTK on
// Linux); start-up never names a toolkit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "config/app_context.h"
#include "platform/app_paths.h"
#include "shell/app.h"

namespace qelm::shell {

// Answers one invocation; may be called from any thread, exactly once.
using Respond = std::function<void(Result<Json>)>;
// The launcher's own commands: false when no command has the name.
using CommandHandler = std::function<bool(std::string_view name, Json args, Respond respond)>;

struct HostOptions {
    platform::AppPaths paths;
    // Started by a WebDriver: the web view is controlled by automation and
    // the application is not single-instance.
    bool automation = false;
};

class Host : public App {
public:
    // Handlers, installed before run().
    // Runs once on the main thread after the main window exists; an error
    // abandons start-up.
    virtual void set_setup_hook(std::function<Status(Host&)> hook) = 0;
    // Asked on the main thread when the system requests the main window's
    // close: true lets the close go ahead.
    virtual void set_close_request_handler(std::function<bool()> handler) = 0;
    // A second launch of the program handed over its arguments.
    virtual void set_second_instance_handler(std::function<void(std::vector<std::string>)> handler) = 0;
    virtual void set_command_handler(CommandHandler handler) = 0;
    // The page's web process died, or its main frame left the application's
    // pages (main thread).
    virtual void set_page_gone_handler(std::function<void()> handler) = 0;

    // Creates the tray icon `id` with the application icon, reachable through
    // tray(id) until the process ends. Main thread.
    virtual Status create_tray(std::string id, TraySpec spec) = 0;

    // Builds the application, opens the main window, calls the set-up hook
    // and runs the event loop. Returns the exit code when the loop ends, or
    // the error that kept the application from being built. A set-up failure
    // is reported and ends the process.
    virtual Result<int> run(const std::vector<std::string>& arguments) = 0;
};

// The shell of this build. `context` outlives the host.
std::unique_ptr<Host> make_host(HostOptions options, const config::AppContext& context);

}  // namespace qelm::shell
