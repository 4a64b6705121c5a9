// The engine slot: starting the engine, watching it until it ends, and the
// commands that stop it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/managed_state.h"
#include "engine/status_relay.h"
#include "engine/work_folder.h"
#include "ipc/command_context.h"
#include "platform/process.h"
#include "shell/app.h"

namespace qelm::engine {

struct Launch {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path working_folder;
    std::optional<WorkFolder> work_folder;             // owned by the run from here on
    std::optional<std::filesystem::path> replay_target;  // where the run's replay is kept
};

// How a launch starts its process; the platform's start in the product,
// something else in tests.
using ProcessStarter =
    std::function<Result<std::unique_ptr<platform::ChildProcess>>(const platform::ProcessStart&)>;

// How a launch starts the detached threads of its run; start_run_thread in
// the product. Throws when no thread can be started.
using RunThreadStarter = std::function<void(std::function<void()>)>;
void start_detached_run_thread(std::function<void()> body);

struct SupervisionTiming {
    std::chrono::milliseconds watch_poll{250};
    std::chrono::milliseconds quit_poll{50};
    std::chrono::milliseconds quit_wait{3000};
};

// Starts the engine into the slot, with its log, its two output pumps and its
// exit watcher. Fails with "qelm80z is already running" or "cannot start
// qelm80z: " and the system's text; on every failure the work folder is gone.
// When the run's threads cannot be started the process that took the slot is
// ended and the slot emptied again, as no watcher would ever empty it.
Status launch_engine(shell::App& app, Running& running, Launch launch,
                     const ProcessStarter& starter = platform::start_with_piped_output,
                     const SupervisionTiming& timing = {},
                     const RunThreadStarter& start_thread = start_detached_run_thread);

// How long the exit waits for the rest of the run's output once the engine
// has ended: only a process the engine left behind holds its pipes longer.
inline constexpr std::chrono::milliseconds exit_after_output_grace{2000};

// Thread body: waits for the end of its own run (`run_id`), keeps the replay,
// sends `qelm://exit` once with the code through the run's relay, after the
// run's output, then removes the work folder.
void watch_engine_exit(Running& running, std::uint64_t run_id, std::optional<WorkFolder> work_folder,
                       std::optional<std::filesystem::path> replay_target, std::chrono::milliseconds poll,
                       StatusRelay& relay);

CommandResult qelm_kill(CommandContext& context);
CommandResult qelm_quit(CommandContext& context);
// qelm_quit with its waits given.
CommandResult quit_with_timing(CommandContext& context, const SupervisionTiming& timing);

}  // namespace qelm::engine
