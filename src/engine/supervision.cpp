/*
 * Starts the engine, keeps its process in a shared slot and follows it to its exit. A launch fills
 * the slot under the lock, gives the run a new id, then starts a pump for each output stream and
 * finally a watcher. The watcher polls the slot, learns the exit code, keeps the replay and sends
 * the exit through the relay the pumps feed. Kill and quit just end the process and leave the slot
 * to the watcher. The run id ties a watcher to its own run when a later launch has taken the slot.
 */
#include "engine/supervision.h"

#include <thread>

#include "engine/engine_log.h"
#include "engine/output_pump.h"
#include "engine/replay_store.h"
#include "engine/run_threads.h"
#include "engine/status_relay.h"

namespace qelm::engine {

namespace {

// A thread body as a copyable function, whatever it owns.
template <class Body>
std::function<void()> shared_body(Body body) {
    // std::function needs a copyable target, but a body owning a stream can only be moved; copies
    // of the returned function share this one body.
    auto shared = std::make_shared<Body>(std::move(body));
    return [shared] { (*shared)(); };
}

// The run could not get its threads: nothing will watch it, so its process
// is ended here and taken out of the slot, and reaped outside the lock.
void end_unwatched_run(Running& running, std::uint64_t run_id) {
    std::unique_ptr<platform::ChildProcess> child;
    {
        std::lock_guard lock(running.mutex);
        // An empty slot or another id means the process there is not this run's to end.
        if (running.run_id != run_id || !running.child) return;
        (void)running.child->terminate();
        child = std::move(running.child);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        auto state = child->try_wait();
        // A failed query ends the wait just as an exit does.
        if (!state || state->has_value()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

void start_detached_run_thread(std::function<void()> body) { start_run_thread(std::move(body)); }

Status launch_engine(shell::App& app, Running& running, Launch launch, const ProcessStarter& starter,
                     const SupervisionTiming& timing, const RunThreadStarter& start_thread) {
    std::unique_ptr<platform::ReadStream> out, err;
    std::uint64_t run_id = 0;
    {
        std::lock_guard lock(running.mutex);
        std::optional<int> ended_code;
        if (running.child) {
            // A process known to be alive refuses the launch. One that has ended passes on its
            // code, and a failed query counts as ended with code -1.
            auto state = running.child->try_wait();
            if (state && !state->has_value()) return fail("qelm80z is already running");
            ended_code = state ? **state : -1;
        }
        // Started under the lock, so two launches cannot both find the slot free. On failure the
        // slot and its id are unchanged, and the old run's watcher still finds its process there.
        auto child = starter({launch.program, launch.arguments, launch.working_folder});
        if (!child) return fail("cannot start qelm80z: " + child.error());
        // The old run ended but its watcher has not looked yet: keep its code
        // for that watcher, which finds its run by id and not by the slot.
        if (ended_code) running.replaced_exits[running.run_id] = *ended_code;
        out = (*child)->take_stdout();
        err = (*child)->take_stderr();
        running.child = std::move(*child);
        run_id = ++running.run_id;
    }

    std::shared_ptr<EngineLog> log = start_run_log(app);
    // The count must match the pumps started below: too high, and finish would wait out its whole
    // grace; too low, and the exit could overtake lines still being read.
    auto relay = StatusRelay::create(app, (out ? 1 : 0) + (err ? 1 : 0));
    try {
        if (out) start_thread(shared_body([&app, out = std::move(out), log, relay]() mutable {
            pump_engine_output(app, std::move(out), std::move(log), std::move(relay));
        }));
        if (err) start_thread(shared_body([&app, err = std::move(err), log, relay]() mutable {
            pump_engine_output(app, std::move(err), std::move(log), std::move(relay));
        }));
        log.reset();
        // Started last: once it runs, it alone empties the slot.
        start_thread(shared_body([&running, run_id, work = std::move(launch.work_folder),
                                  target = std::move(launch.replay_target), poll = timing.watch_poll,
                                  relay]() mutable {
            watch_engine_exit(running, run_id, std::move(work), std::move(target), poll, *relay);
        }));
    } catch (const std::exception& error) {
        end_unwatched_run(running, run_id);
        return fail(std::string("cannot start qelm80z: ") + error.what());
    }
    return {};
}

void watch_engine_exit(Running& running, std::uint64_t run_id, std::optional<WorkFolder> work_folder,
                       std::optional<std::filesystem::path> replay_target, std::chrono::milliseconds poll,
                       StatusRelay& relay) {
    // Stays -1 when the code cannot be learned.
    int code = -1;
    for (;;) {
        {
            std::lock_guard lock(running.mutex);
            if (!running.child || running.run_id != run_id) {
                // Not in the slot: a later launch replaced our ended run, or
                // nothing is known of it.
                auto kept = running.replaced_exits.find(run_id);
                // If run 4 ended with code 3 and run 5 was launched before this watcher looked,
                // the launch stored 3 under id 4; it is taken here and erased, as no one else asks
                // for it.
                if (kept != running.replaced_exits.end()) {
                    code = kept->second;
                    running.replaced_exits.erase(kept);
                }
                break;
            }
            auto state = running.child->try_wait();
            if (!state) break;  // the slot keeps its record
            if (state->has_value()) {
                code = **state;
                running.child.reset();
                break;
            }
        }
        // Sleeps without the lock, so launches, kill and quit can reach the slot between two
        // looks.
        std::this_thread::sleep_for(poll);
    }
    // The replay is copied before the exit is queued, so the page can ask for it as soon as it
    // hears of the exit, and before the work folder holding the source is given up. A failed copy
    // does not hold back the exit.
    if (work_folder && replay_target)
        (void)keep_replay(work_folder->path() / "replays", *replay_target);
    relay.finish(code, exit_after_output_grace);
    work_folder.reset();
}

CommandResult qelm_kill(CommandContext& context) {
    std::lock_guard lock(context.state.running.mutex);
    // The process stays in the slot, so the watcher still sees it end and reports its code. With
    // nothing running this does nothing.
    if (context.state.running.child) (void)context.state.running.child->terminate();
    return Json(nullptr);
}

CommandResult quit_with_timing(CommandContext& context, const SupervisionTiming& timing) {
    Running& running = context.state.running;
    bool had_engine = false;
    {
        std::lock_guard lock(running.mutex);
        if (running.child) {
            had_engine = true;
            (void)running.child->terminate();
        }
    }
    if (had_engine) {
        auto deadline = std::chrono::steady_clock::now() + timing.quit_wait;
        for (;;) {
            {
                // The lock is taken afresh for each look, because the watcher needs it to empty
                // the slot. Looking comes before the deadline test, so even a wait of zero checks
                // once.
                std::lock_guard lock(running.mutex);
                if (!running.child) break;
            }
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(timing.quit_poll);
        }
    }
    // Reached whether the engine ended, outlasted the wait or was never running.
    context.app.exit(0);
    return Json(nullptr);
}

CommandResult qelm_quit(CommandContext& context) { return quit_with_timing(context, {}); }

}  // namespace qelm::engine
