// The engine slot with processes of our own making: what the watcher
// reports, in which order, and for which run.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <system_error>

#include "engine/run_threads.h"
#include "engine/supervision.h"
#include "support/fake_app.h"

namespace qelm::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A process the test ends by hand. Shared state, so the test can end it
// while the slot owns the object.
struct FakeProcessState {
    // The fields are atomic because the test sets them while the watcher's thread polls the
    // process.
    std::atomic<bool> ended{false};
    std::atomic<int> code{0};
    std::atomic<bool> ignores_termination{false};
    std::atomic<bool> status_unreadable{false};
    // Counts every request to end the process, also the ignored ones.
    std::atomic<int> terminations{0};
};

class FakeProcess : public platform::ChildProcess {
public:
    explicit FakeProcess(std::shared_ptr<FakeProcessState> state) : state_(std::move(state)) {}
    // An unreadable status comes before everything else, even an ended process. While the process
    // runs the answer is a success without a value; the code is given only once it has ended.
    Result<std::optional<int>> try_wait() override {
        if (state_->status_unreadable) return fail("status unreadable");
        if (!state_->ended) return std::optional<int>();
        return std::optional<int>(state_->code.load());
    }
    Status terminate() override {
        ++state_->terminations;
        if (!state_->ignores_termination) {
            // The code is set before the end is announced, so a poll that sees the end also reads
            // the right code. Tests that end the process by hand keep the same order.
            state_->code = 1;
            state_->ended = true;
        }
        return {};
    }
    // There are no output streams, so the slot has to cope with null here.
    std::unique_ptr<platform::ReadStream> take_stdout() override { return nullptr; }
    std::unique_ptr<platform::ReadStream> take_stderr() override { return nullptr; }

private:
    std::shared_ptr<FakeProcessState> state_;
};

// A shell that lets a test look around at the moment `qelm://exit` goes out,
// on the watcher's thread, before the event is recorded.
struct ExitWatchingApp : testing::FakeApp {
    using FakeApp::FakeApp;
    // Set this before launching: the watcher's thread reads it without a lock.
    std::function<void()> at_exit_event;
    Status emit(std::string_view event, const Json& payload) override {
        // The hook runs before the base class records the event, so a test woken by wait_for_event
        // can rely on what the hook stored.
        if (event == "qelm://exit" && at_exit_event) at_exit_event();
        return FakeApp::emit(event, payload);
    }
};

struct SupervisionTest : ::testing::Test {
    testing::TempDir dir;
    ExitWatchingApp app{dir.path()};
    ManagedState state;
    ipc::Runtime runtime;
    CommandContext context{app, state, runtime};
    // Short times keep the tests quick. They are passed on at each launch or quit, so a test that
    // changes them has to do so first.
    SupervisionTiming fast{.watch_poll = 20ms, .quit_poll = 5ms, .quit_wait = 300ms};

    // The run threads use the app and the state, so they have to finish before those members are
    // destroyed. A test must therefore let each process it launched end, or have its status fail;
    // otherwise this wait runs out and the test fails.
    ~SupervisionTest() override { EXPECT_TRUE(wait_for_run_threads(10s)); }

    // Gives back the state of the fake process, also when the launch was refused; the outcome
    // itself goes to result, if one is passed. The work folder is moved into the launch, which
    // owns it from then on.
    std::shared_ptr<FakeProcessState> launch_fake(Status* result = nullptr,
                                                  std::optional<WorkFolder> work = std::nullopt,
                                                  std::optional<fs::path> replay_target = std::nullopt) {
        auto process = std::make_shared<FakeProcessState>();
        // The starter holds its own share of the state, so the process the slot owns and the test
        // see the same fields.
        auto starter = [process](const platform::ProcessStart&) -> Result<std::unique_ptr<platform::ChildProcess>> {
            return std::unique_ptr<platform::ChildProcess>(std::make_unique<FakeProcess>(process));
        };
        Status launched = launch_engine(app, state.running, {"engine", {}, dir.path(), std::move(work), std::move(replay_target)},
                                        starter, fast);
        if (result) *result = launched;
        return process;
    }

    // The codes come in the order in which the events were recorded, so a comparison checks the
    // order and the number of exits.
    std::vector<int> exit_codes() const {
        std::vector<int> codes;
        for (const auto& event : app.events())
            if (event.name == "qelm://exit") codes.push_back(event.payload.get<int>());
        return codes;
    }
};

TEST_F(SupervisionTest, ARunningEngineRefusesASecondLaunch) {
    auto first = launch_fake();
    auto folder = WorkFolder::create(app.paths().temp_dir, spawn_folder_prefix);
    ASSERT_TRUE(folder);
    fs::path second_folder = folder->path();
    Status second;
    launch_fake(&second, std::move(*folder));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "qelm80z is already running");
    // The refused launch had taken over the folder, so it also has to remove it.
    EXPECT_FALSE(fs::exists(second_folder));
    first->code = 10;
    first->ended = true;
    ASSERT_TRUE(app.wait_for_event("qelm://exit"));
    // Only the first run reports an exit; a refused launch has none.
    EXPECT_EQ(exit_codes(), (std::vector<int>{10}));
}

TEST_F(SupervisionTest, EachRunGetsItsOwnExitEvenWhenReplacedWithinOnePoll) {
    // The long interval leaves time to end the first run and launch the second before the watcher
    // looks.
    fast.watch_poll = 200ms;
    auto first = launch_fake();
    first->code = 11;
    first->ended = true;
    // Launch again before the first watcher polls: the slot now holds the
    // second run, which keeps running.
    Status second_launch;
    auto second = launch_fake(&second_launch);
    ASSERT_TRUE(second_launch);
    ASSERT_TRUE(app.wait_for_event("qelm://exit"));
    // This spans two polls of 200 ms. In that time the first exit must not be repeated, nor the
    // second run, still alive, be reported.
    std::this_thread::sleep_for(450ms);
    EXPECT_EQ(exit_codes(), (std::vector<int>{11}));
    second->code = 13;
    second->ended = true;
    ASSERT_TRUE(app.wait_for_event("qelm://exit", 2));
    EXPECT_EQ(exit_codes(), (std::vector<int>{11, 13}));
    std::lock_guard lock(state.running.mutex);
    // The watcher's thread also changes the slot, hence the lock. By the time the second exit is
    // recorded, both the process and the stored exit of the replaced run must be gone.
    EXPECT_FALSE(state.running.child);
    EXPECT_TRUE(state.running.replaced_exits.empty());
}

TEST_F(SupervisionTest, ARunWhoseThreadsCannotStartEndsItsProcessAndEmptiesTheSlot) {
    auto process = std::make_shared<FakeProcessState>();
    auto starter = [process](const platform::ProcessStart&) -> Result<std::unique_ptr<platform::ChildProcess>> {
        return std::unique_ptr<platform::ChildProcess>(std::make_unique<FakeProcess>(process));
    };
    // Throws the error that std::thread gives when the system cannot create another thread.
    auto no_threads = [](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    auto folder = WorkFolder::create(app.paths().temp_dir, spawn_folder_prefix);
    ASSERT_TRUE(folder);
    const fs::path work = folder->path();
    Status launched = launch_engine(app, state.running, {"engine", {}, dir.path(), std::move(*folder), std::nullopt},
                                    starter, fast, no_threads);
    ASSERT_FALSE(launched);
    EXPECT_TRUE(launched.error().starts_with("cannot start qelm80z: ")) << launched.error();
    // The process had already been started when the threads failed. With no watcher to follow it,
    // it has to be ended, and only once.
    EXPECT_EQ(process->terminations, 1);
    EXPECT_FALSE(fs::exists(work));
    {
        std::lock_guard lock(state.running.mutex);
        EXPECT_FALSE(state.running.child);
    }
    // The slot is free for the next launch.
    Status next;
    auto again = launch_fake(&next);
    EXPECT_TRUE(next) << next.error();
    // Ends the second run, or the fixture's destructor would wait for its watcher in vain.
    ASSERT_TRUE(qelm_kill(context));
    ASSERT_TRUE(app.wait_for_event("qelm://exit"));
}

TEST_F(SupervisionTest, KillEndsTheRunWithCodeOne) {
    auto process = launch_fake();
    ASSERT_TRUE(qelm_kill(context));
    ASSERT_TRUE(app.wait_for_event("qelm://exit"));
    // The 1 is the code the fake process sets when it is told to end.
    EXPECT_EQ(exit_codes(), (std::vector<int>{1}));
    EXPECT_EQ(process->terminations, 1);
    ASSERT_TRUE(qelm_kill(context));  // nothing runs: nothing happens
    EXPECT_EQ(process->terminations, 1);
}

TEST_F(SupervisionTest, TheReplayIsKeptBeforeTheExitEventAndTheFolderRemovedAfterIt) {
    auto folder = WorkFolder::create(app.paths().temp_dir, spawn_folder_prefix);
    ASSERT_TRUE(folder);
    const fs::path work = folder->path();
    fs::create_directories(work / "replays");
    std::ofstream(work / "replays" / "match.json") << "{\"ticks\":3}";
    const fs::path store = app.paths().data_dir / "replays";
    fs::create_directories(store);
    const fs::path target = store / "ab-12.json";
    // Written on the watcher's thread and read here, hence atomic.
    std::atomic<bool> folder_at_event{false}, replay_at_event{false};
    app.at_exit_event = [&] {
        folder_at_event = fs::exists(work);
        replay_at_event = fs::exists(target);
    };

    launch_fake(nullptr, std::move(*folder), target);
    ASSERT_TRUE(qelm_kill(context));
    ASSERT_TRUE(app.wait_for_event("qelm://exit"));
    // The folder is removed only after the event goes out, so waiting for the event alone would
    // check too early. It also ends every use of the local variables the hook refers to.
    ASSERT_TRUE(wait_for_run_threads(10s));
    EXPECT_EQ(exit_codes(), (std::vector<int>{1}));
    EXPECT_TRUE(replay_at_event);
    EXPECT_TRUE(folder_at_event);
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(SupervisionTest, AnUnreadableStatusReportsMinusOneAndKeepsTheRecord) {
    auto process = launch_fake();
    // The process never ends here. The failed status read alone stops the watcher, which reports
    // -1.
    process->status_unreadable = true;
    ASSERT_TRUE(app.wait_for_event("qelm://exit"));
    EXPECT_EQ(exit_codes(), (std::vector<int>{-1}));
    std::lock_guard lock(state.running.mutex);
    // A failed read does not show that the process is gone, so the slot keeps it.
    EXPECT_TRUE(state.running.child);
}

TEST_F(SupervisionTest, ANegativeStatusIsPassedOn) {
    auto process = launch_fake();
    // 0xC0000005 is 3221225477 unsigned; less 4294967296 it gives the signed -1073741819 expected
    // below. This differs from -1, which stands for an unreadable status.
    process->code = static_cast<int>(0xC0000005u);
    process->ended = true;
    ASSERT_TRUE(app.wait_for_event("qelm://exit"));
    EXPECT_EQ(exit_codes(), (std::vector<int>{-1073741819}));
}

TEST_F(SupervisionTest, QuitWithoutAnEngineEndsAtOnce) {
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(quit_with_timing(context, fast));
    EXPECT_EQ(app.exit_code(), 0);
    // With nothing running, quitting must not sit out the 300 ms it may wait for an engine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, fast.quit_wait);
}

TEST_F(SupervisionTest, QuitWaitsForTheWatcher) {
    launch_fake();
    // The fake process ends as soon as it is told to, and the watcher looks every 20 ms, well
    // within the 300 ms that quitting allows.
    ASSERT_TRUE(quit_with_timing(context, fast));
    EXPECT_EQ(app.exit_code(), 0);
    std::lock_guard lock(state.running.mutex);
    EXPECT_FALSE(state.running.child);  // the watcher had emptied the slot
}

TEST_F(SupervisionTest, QuitGivesUpOnAnEngineThatIgnoresTermination) {
    auto process = launch_fake();
    process->ignores_termination = true;
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(quit_with_timing(context, fast));
    // The whole waiting time has to pass before quitting gives up, and the app still exits with 0.
    EXPECT_GE(std::chrono::steady_clock::now() - started, fast.quit_wait);
    EXPECT_EQ(app.exit_code(), 0);
    process->ended = true;  // let the watcher finish
    ASSERT_TRUE(app.wait_for_event("qelm://exit"));
}

}  // namespace
}  // namespace qelm::engine
