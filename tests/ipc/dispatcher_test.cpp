/*
 * Drives a Dispatcher with a table of small command bodies and checks the answer that comes back
 * for a name and its JSON arguments. The bodies cover echoing, failing, throwing, sleeping and
 * blocking; the fixture binds them to argument decoders and to a mode that decides where they run.
 * Tests that need one answer use call(), which turns the responder callback into a wait on a
 * future. Tests about finishing order or held work dispatch directly, with a responder that
 * records under a mutex. The file-level pooled_gate must be set before qelm_pooled is dispatched
 * with a nonzero value, since that work waits on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "commands/command_table.h"
#include "ipc/dispatcher.h"
#include "shell/app.h"
#include "support/fake_app.h"

namespace qelm::ipc {
namespace {

CommandResult echo_lines(CommandContext&, std::uint64_t lines) { return Json(lines); }
// Answers with the byte count instead of the bytes, so a second argument of {1, 2, 3} shows up as
// 3.
CommandResult two_args(CommandContext&, std::string first, Bytes second) {
    return Json::array({first, second.size()});
}
CommandResult fails(CommandContext&) { return fail("no executable configured"); }
CommandResult maybe(CommandContext&, std::optional<bool> enabled) { return Json(enabled.value_or(false)); }
// The id is hashed to get a number that JSON can hold. Equal ids give equal hashes, so the same
// thread compares equal in the tests.
CommandResult thread_id(CommandContext&) {
    return Json(std::hash<std::thread::id>()(std::this_thread::get_id()));
}
CommandResult slow(CommandContext&, std::uint64_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return Json(ms);
}

// Blocking work held until the test opens the gate.
std::shared_future<void> pooled_gate;
// Works in two phases: the check of value runs in the body itself and can answer at once, while
// the returned BlockingWork does the waiting. Value 0 therefore never touches the gate.
PooledResult pooled(CommandContext&, std::uint64_t value) {
    if (value == 0) return fail("no retail folder configured");
    // The closure holds its own copy of the shared future, so it does not depend on the global
    // after the body has returned.
    return BlockingWork([value, gate = pooled_gate]() -> CommandResult {
        gate.wait();
        // Throws from the blocking work, after the body has already returned, so this exception
        // takes another path than those of throws().
        if (value == 13) throw std::runtime_error("boom");
        return Json(value);
    });
}

// Bodies that throw what a body may meet: memory that runs out, a thread the
// system will not start, a failing source of random bytes.
CommandResult throws(CommandContext&, std::uint64_t kind) {
    if (kind == 0) throw std::bad_alloc();
    if (kind == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    // An int is not derived from std::exception, so a handler for that type alone would miss it.
    throw 42;
}

// Members are destroyed in reverse order: the dispatcher goes first, while the rows, runtime,
// state and app it was built from still exist, and the folder goes last.
struct DispatcherTest : ::testing::Test {
    testing::TempDir dir;
    testing::FakeApp app{dir.path()};
    ManagedState state;
    Runtime runtime;
    // thread_id and throws are each entered twice, as sync and as async, so that a test can
    // compare the modes with the same body.
    std::vector<CommandRow> rows = {
        {"qelm_echo", Mode::sync, bind_body(echo_lines, UnsignedArg{"lines"})},
        {"qelm_two", Mode::sync, bind_body(two_args, StringArg{"first"}, BytesArg{"second"})},
        {"qelm_fails", Mode::sync, bind_body(fails)},
        {"qelm_maybe", Mode::sync, bind_body(maybe, OptionalBoolArg{"enabled"})},
        {"qelm_where_sync", Mode::sync, bind_body(thread_id)},
        {"qelm_where_async", Mode::async, bind_body(thread_id)},
        {"qelm_slow", Mode::async, bind_body(slow, UnsignedArg{"ms"})},
        {"qelm_pooled", Mode::async_pool, bind_body(pooled, UnsignedArg{"value"})},
        {"qelm_throws", Mode::sync, bind_body(throws, UnsignedArg{"kind"})},
        {"qelm_throws_async", Mode::async, bind_body(throws, UnsignedArg{"kind"})},
    };
    Dispatcher dispatcher{CommandContext{app, state, runtime}, rows};

    // Dispatches and waits for the one answer; counts answers. The promise is
    // shared with the responder, which may still be finishing on a worker
    // when the answer has been taken.
    std::optional<CommandResult> call(std::string_view name, Json args, int* answers = nullptr) {
        auto answer = std::make_shared<std::promise<CommandResult>>();
        auto future = answer->get_future();
        bool handled = dispatcher.dispatch(name, std::move(args), [answer, answers](CommandResult result) {
            // Counted before set_value, because that call releases the waiting caller, which may
            // read the count straight away.
            if (answers) ++*answers;
            answer->set_value(std::move(result));
        });
        // An unhandled name gets no answer, so waiting on the future here would never end.
        if (!handled) return std::nullopt;
        return future.get();
    }
};

// The names differ from qelm_echo by letter case, a space at either end, one letter less or one
// more. They rule out case folding, trimming and prefix matching. A name that is not matched must
// also leave the responder uncalled.
TEST_F(DispatcherTest, MatchesExactNamesOnly) {
    for (const char* name : {"QELM_ECHO", "qelm_echo ", " qelm_echo", "qelm_ech", "qelm_echoo", ""}) {
        SCOPED_TRACE(name);
        bool answered = false;
        EXPECT_FALSE(dispatcher.dispatch(name, Json::object(), [&](CommandResult) { answered = true; }));
        EXPECT_FALSE(answered);
    }
    EXPECT_EQ(command_not_found_text("qelm_x"), "command qelm_x not found");
}

// The first call shows that an unknown key does no harm. In the second both values have the wrong
// type, and the error must name `first`, the argument that is decoded first.
TEST_F(DispatcherTest, DecodesArgumentsInOrderAndStopsAtTheFirstFailure) {
    auto ok = call("qelm_two", {{"first", "a"}, {"second", {1, 2, 3}}, {"ignored", true}});
    ASSERT_TRUE(ok->ok());
    EXPECT_EQ(ok->value(), Json::parse(R"(["a", 3])"));

    auto both_bad = call("qelm_two", {{"first", 1}, {"second", "x"}});
    ASSERT_FALSE(both_bad->ok());
    EXPECT_NE(both_bad->error().find("`first`"), std::string::npos);
    EXPECT_NE(both_bad->error().find("`qelm_two`"), std::string::npos);
}

// qelm_two takes two arguments, yet its message names just `first`. The optional argument of
// qelm_maybe gets no leniency either: null in place of the whole argument object is an error, not
// an absent value.
TEST_F(DispatcherTest, ArgumentsThatAreNoObjectFailTheFirstKeyOnly) {
    struct Case {
        const char* command;
        Json args;
        const char* rejection;  // nullptr: the body runs
    } cases[] = {
        {"qelm_echo", Json::array({1}),
         "invalid args `lines` for command `qelm_echo`: invalid type: a sequence, expected a map"},
        {"qelm_two", Json(nullptr), "invalid args `first` for command `qelm_two`: invalid type: null, expected a map"},
        {"qelm_two", Json("x"), "invalid args `first` for command `qelm_two`: invalid type: a string, expected a map"},
        {"qelm_maybe", Json(nullptr),
         "invalid args `enabled` for command `qelm_maybe`: invalid type: null, expected a map"},
        // A command without arguments never looks at them.
        {"qelm_fails", Json(nullptr), nullptr},
        {"qelm_fails", Json::array({1, 2}), nullptr},
        {"qelm_fails", Json(7), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        auto answer = call(c.command, c.args);
        ASSERT_TRUE(answer.has_value());
        ASSERT_FALSE(answer->ok());
        // Both kinds of row end in an error. For qelm_fails the body's own text is the proof that
        // the body ran.
        EXPECT_EQ(answer->error(), c.rejection ? c.rejection : "no executable configured");
    }
}

// An error that a body returns gets no "command failed" prefix, unlike one that it throws.
TEST_F(DispatcherTest, BodyErrorsPassUnchanged) {
    auto result = call("qelm_fails", Json::object());
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error(), "no executable configured");
}

TEST_F(DispatcherTest, SyncRunsOnTheCallingThreadAsyncOnAWorker) {
    auto here = std::hash<std::thread::id>()(std::this_thread::get_id());
    EXPECT_EQ(call("qelm_where_sync", Json::object())->value(), Json(here));
    EXPECT_NE(call("qelm_where_async", Json::object())->value(), Json(here));
}

TEST_F(DispatcherTest, AsyncCommandsAnswerOnceEachInTheOrderTheyFinish) {
    struct Answers {
        std::mutex mutex;
        std::vector<std::uint64_t> order;  // guarded by mutex
        std::promise<std::vector<std::uint64_t>> both;
    };
    // Each copy of the responder shares ownership, so the record outlives whichever worker
    // finishes last.
    auto answers = std::make_shared<Answers>();
    auto record = [answers](CommandResult result) {
        std::lock_guard lock(answers->mutex);
        answers->order.push_back(result.value().get<std::uint64_t>());
        // The promise can be set just once, so this tests for exactly two answers and not for two
        // or more.
        if (answers->order.size() == 2) answers->both.set_value(answers->order);
    };
    auto both = answers->both.get_future();
    ASSERT_TRUE(dispatcher.dispatch("qelm_slow", {{"ms", 300}}, record));
    // Started second but done first: 10 ms against 300 ms gives the order {10, 300}. This needs
    // two workers free at once; a single one would finish the 300 first.
    ASSERT_TRUE(dispatcher.dispatch("qelm_slow", {{"ms", 10}}, record));
    EXPECT_EQ(both.get(), (std::vector<std::uint64_t>{10, 300}));

    int bad_answers = 0;
    // -5 does not fit an unsigned argument, so decoding fails before the body sleeps. The async
    // mode must still answer that failure once.
    auto bad = call("qelm_slow", {{"ms", -5}}, &bad_answers);
    EXPECT_FALSE(bad->ok());
    EXPECT_EQ(bad_answers, 1);
}

TEST_F(DispatcherTest, PooledWorkLeavesTheWorkersFreeAndAnswersWhenItEnds) {
    std::promise<void> open;
    // Assigned before the first dispatch, because the bodies copy the gate when they run.
    pooled_gate = open.get_future().share();
    struct Answers {
        std::mutex mutex;
        std::vector<std::string> texts;  // guarded by mutex
        std::promise<void> all;
    };
    auto answers = std::make_shared<Answers>();
    const std::size_t held = 6;  // more than there are workers
    auto record = [answers](CommandResult result) {
        std::lock_guard lock(answers->mutex);
        answers->texts.push_back(result ? result.value().dump() : result.error());
        // Seven answers complete the record: the six held ones and the one for 99, sent after the
        // gate opens.
        if (answers->texts.size() == held + 1) answers->all.set_value();
    };
    // Values 1 to 5 and then 13 make up the six held pieces of work; 13 is the one that throws
    // once released.
    for (std::uint64_t value = 1; value <= held - 1; ++value)
        ASSERT_TRUE(dispatcher.dispatch("qelm_pooled", {{"value", value}}, record));
    ASSERT_TRUE(dispatcher.dispatch("qelm_pooled", {{"value", 13}}, record));

    // While that work waits, the workers still run other commands, and an
    // early error answers at once without any work.
    EXPECT_TRUE(call("qelm_where_async", Json::object())->ok());
    auto early = call("qelm_pooled", {{"value", 0}});
    ASSERT_FALSE(early->ok());
    EXPECT_EQ(early->error(), "no retail folder configured");
    {
        // The two answers above went to call()'s own responder, so an empty list means that none
        // of the six held commands has answered yet.
        std::lock_guard lock(answers->mutex);
        EXPECT_TRUE(answers->texts.empty());
    }

    open.set_value();
    // The gate is already open, so this work passes its wait without blocking.
    ASSERT_TRUE(dispatcher.dispatch("qelm_pooled", {{"value", 99}}, record));
    answers->all.get_future().get();
    std::lock_guard lock(answers->mutex);
    // Pooled work may finish in any order. Sorting as text puts "99" after "5" and before "command
    // failed", since digits come before letters.
    std::sort(answers->texts.begin(), answers->texts.end());
    EXPECT_EQ(answers->texts,
              (std::vector<std::string>{"1", "2", "3", "4", "5", "99", "command failed: boom"}));
}

// Runs three kinds of throw in two modes. Only the start of the message is compared, as the rest
// may depend on the exception.
TEST_F(DispatcherTest, ABodyThatThrowsIsAnsweredOnceWithAnErrorAndTheLauncherGoesOn) {
    for (const char* command : {"qelm_throws", "qelm_throws_async"}) {
        for (std::uint64_t kind : {0, 1, 2}) {
            SCOPED_TRACE(std::string(command) + " " + std::to_string(kind));
            int answers = 0;
            auto answer = call(command, {{"kind", kind}}, &answers);
            ASSERT_TRUE(answer.has_value());
            ASSERT_FALSE(answer->ok());
            EXPECT_TRUE(answer->error().starts_with("command failed")) << answer->error();
            EXPECT_EQ(answers, 1);
        }
    }
    // Three async bodies have thrown by now; a worker must still be there to run this one, and the
    // sync path must still decode and answer.
    EXPECT_EQ(call("qelm_where_async", Json::object())->ok(), true);
    EXPECT_EQ(call("qelm_echo", {{"lines", 3}})->value(), Json(3));
}

// The second task can run only if the pool survived the first. The time limit turns a dead pool
// into a failed test instead of an endless wait.
TEST(ThreadPool, ATaskThatThrowsLeavesItsThreadRunning) {
    ThreadPool pool(1, 1);
    std::promise<void> ran;
    pool.submit([] { throw std::runtime_error("lost"); });
    pool.submit([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Uses the real command table instead of the fixture's rows. The answer is read right after
// dispatch returns, which relies on this command answering on the calling thread. The second round
// shows that repeating it succeeds and leaves the flag set.
TEST_F(DispatcherTest, PageReadyIsInTheTableAndSticks) {
    Dispatcher real{CommandContext{app, state, runtime}, ipc::command_table()};
    for (int i = 0; i < 2; ++i) {
        std::optional<CommandResult> answer;
        ASSERT_TRUE(real.dispatch("qelm_page_ready", Json::object(),
                                  [&](CommandResult r) { answer = std::move(r); }));
        ASSERT_TRUE(answer && answer->ok());
        EXPECT_TRUE(answer->value().is_null());
        EXPECT_TRUE(state.page_ready.ready.load());
    }
}

}  // namespace
}  // namespace qelm::ipc
