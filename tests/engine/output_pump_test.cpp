#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <fstream>

#include "engine/engine_log.h"
#include "engine/output_pump.h"
#include "platform/os_family.h"
#include "platform/path_text.h"
#include "support/command_fixture.h"
#include "support/fake_app.h"
#include "support/files.h"

namespace qelm::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stream that hands out the given chunks, one per read, then the end.
class ChunkStream : public platform::ReadStream {
public:
    explicit ChunkStream(std::vector<std::string> chunks) : chunks_(chunks.begin(), chunks.end()) {}
    Result<std::size_t> read(std::span<char> buffer) override {
        ++reads;
        if (chunks_.empty()) {
            if (reached_end) *reached_end = true;
            return std::size_t{0};
        }
        std::string& chunk = chunks_.front();
        std::size_t n = std::min(chunk.size(), buffer.size());
        std::copy_n(chunk.data(), n, buffer.data());
        chunk.erase(0, n);
        if (chunk.empty()) chunks_.pop_front();
        ++served;
        return n;
    }
    int reads = 0, served = 0;
    bool* reached_end = nullptr;  // set when the reader got to the end

private:
    std::deque<std::string> chunks_;
};

TEST(LineSplitter, FramesLines) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"LF", {"a\nb\n"}, {"a", "b"}},
        {"CR LF", {"a\r\nb\r\n"}, {"a", "b"}},
        {"lone CR stays", {"a\rb\n"}, {"a\rb"}},
        {"two CRs lose one", {"a\r\r\n"}, {"a\r"}},
        {"no final LF", {"a\nlast"}, {"a", "last"}},
        {"CR at the very end stays", {"a\r"}, {"a\r"}},
        {"empty lines", {"\n\r\n\n"}, {"", "", ""}},
        {"CR LF across reads", {"a\r", "\nb\n"}, {"a", "b"}},
        {"line longer than the buffer", {std::string(20000, 'x') + "\n"}, {std::string(20000, 'x')}},
        {"character across reads", {"caf\xC3", "\xA9\n"}, {"caf\xC3\xA9"}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineSplitter splitter;
        std::vector<std::string> lines;
        auto collect = [&](std::string_view line) { lines.emplace_back(line); };
        for (const auto& chunk : c.chunks) splitter.feed(chunk, collect);
        splitter.finish(collect);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(Redaction, RemovesLinesThatMayHoldACredential) {
    const std::string removed(removed_line_text);
    struct Case {
        std::string line;
        std::string logged;
    };
    const Case cases[] = {
        {"relay TOKEN=abc", removed},
        {"tokenizer ready", removed},
        {"Bearer xyz", removed},
        {"PassWord: hunter2", removed},
        {"loading map", "loading map"},
        {"t o k e n", "t o k e n"},
        {"", ""},
        {"TOKEN\xC3\xA9", removed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(redact_log_line(c.line), c.logged);
    }
}

struct PumpTest : ::testing::Test {
    testing::TempDir dir;
    testing::FakeApp app{dir.path()};

    std::vector<std::string> relayed() const {
        std::vector<std::string> lines;
        for (const auto& event : app.events())
            if (event.name == "qelm://status") lines.push_back(event.payload.get<std::string>());
        return lines;
    }
    std::string logged() const { return testing::read_file(app.paths().log_dir / "engine.log"); }
};

TEST(LineSplitter, CapsALineWithoutLineFeedAndDropsItsRest) {
    struct Case {
        const char* name;
        std::size_t limit;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"flood without line feed", 1000, {std::string(300000, 'f'), std::string(300000, 'f') + "\nnext\n"},
         {std::string(1000, 'f'), "next"}},
        {"exactly the limit", 4, {"abcd\r\n"}, {"abcd"}},
        {"character cut at the limit", 5, {"abcd\xC3\xA9xyz\n"}, {"abcd"}},
        {"whole character at the limit", 6, {"abcd\xC3\xA9xyz\n"}, {"abcd\xC3\xA9"}},
        {"four-byte character cut", 6, {"abcd\xF0\x9F\x98\x80\n"}, {"abcd"}},
        {"cut at the end of the stream", 3, {"abcdef"}, {"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineSplitter splitter(c.limit);
        std::vector<std::string> lines;
        auto collect = [&](std::string_view line) { lines.emplace_back(line); };
        for (const auto& chunk : c.chunks) splitter.feed(chunk, collect);
        splitter.finish(collect);
        EXPECT_EQ(lines, c.lines);
    }
}

struct RelayTest : ::testing::Test {
    testing::TempDir dir;
    testing::FakeApp app{dir.path()};
    RelayTest() { app.hold_pending_tasks = true; }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& event : app.events()) found.push_back(event.name);
        return found;
    }
};

// A flood waits for the page: the queue never holds more than its limit, the
// lines arrive in order in few deliveries, and the exit comes after them.
TEST_F(RelayTest, AFloodIsBoundedBatchedAndKeptInOrderBeforeTheExit) {
    auto relay = StatusRelay::create(app, 1, {.lines = 10, .bytes = 1 << 20});
    std::atomic<int> pushed{0};
    std::thread pump([&] {
        for (int i = 0; i < 200; ++i) {
            relay->push_line("line " + std::to_string(i));
            ++pushed;
        }
        relay->pump_ended();
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(pushed.load(), 10);  // the pump waits for room
    EXPECT_TRUE(app.events().empty());  // nothing reaches the page ahead of the main loop's pending work
    while (pushed.load() < 200) {
        app.run_pending_tasks();
        std::this_thread::sleep_for(1ms);
    }
    pump.join();
    relay->finish(3, 10s);
    app.run_pending_tasks();
    auto events = app.events();
    ASSERT_EQ(events.size(), 201u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(events[i].payload, Json("line " + std::to_string(i)));
    EXPECT_EQ(events.back().name, "qelm://exit");
    EXPECT_EQ(events.back().payload, Json(3));
    EXPECT_LT(app.deliveries(), 200u);
}

// The page runs each delivery late. Only one delivery is ever in flight:
// nothing more is posted until the page has run it, the pump waits on the
// queue's limit meanwhile, and each next delivery takes the whole queue. The
// exit comes after every line, and nothing after the exit.
TEST_F(RelayTest, KeepsOneDeliveryInFlightUntilThePageHasRunIt) {
    app.hold_deliveries = true;
    constexpr int limit = 100, total = 1000;
    auto relay = StatusRelay::create(app, 1, {.lines = limit, .bytes = 1 << 20});
    std::atomic<int> pushed{0};
    std::thread pump([&] {
        for (int i = 0; i < total; ++i) {
            relay->push_line("line " + std::to_string(i));
            ++pushed;
        }
        relay->pump_ended();
    });
    // Waits until the pump has pushed `count` lines, then a little longer to
    // see that it pushes no more: it waits for room.
    auto pump_reaches = [&](int count) {
        for (int i = 0; i < 5000 && pushed.load() < count; ++i) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);
        return pushed.load();
    };
    ASSERT_EQ(pump_reaches(limit), limit);
    ASSERT_EQ(app.run_pending_tasks(), 1u);
    for (std::size_t delivered = 1; pushed.load() < total || app.deliveries_in_flight() > 0;) {
        SCOPED_TRACE(delivered);
        ASSERT_EQ(app.deliveries_in_flight(), 1u);
        ASSERT_EQ(pump_reaches(std::min<int>(total, limit * int(delivered + 1))),
                  std::min<int>(total, limit * int(delivered + 1)));
        // Lines wait in the queue, but no delivery is posted while one is in flight.
        EXPECT_EQ(app.run_pending_tasks(), 0u);
        EXPECT_EQ(app.deliveries(), delivered);
        app.run_held_deliveries();
        if (app.run_pending_tasks() == 1) ++delivered;
    }
    pump.join();
    relay->finish(0, 10s);
    relay->push_line("after the exit");
    app.run_pending_tasks();
    app.run_held_deliveries();
    EXPECT_EQ(app.run_pending_tasks(), 0u);

    const auto events = app.events();
    ASSERT_EQ(events.size(), std::size_t(total) + 1);
    for (int i = 0; i < total; ++i) EXPECT_EQ(events[i].payload, Json("line " + std::to_string(i)));
    EXPECT_EQ(events.back().name, "qelm://exit");
    const auto sizes = app.delivery_sizes();
    std::vector<std::size_t> expected(total / limit, limit);
    expected.push_back(1);
    EXPECT_EQ(sizes, expected);
}

TEST_F(RelayTest, TheExitGoesWithTheLinesQueuedBeforeItInOneDelivery) {
    auto relay = StatusRelay::create(app, 2);
    relay->push_line("a");
    relay->push_line("b");
    relay->pump_ended();
    relay->pump_ended();
    relay->finish(0, 10s);
    EXPECT_EQ(app.run_pending_tasks(), 1u);
    EXPECT_EQ(names(), (std::vector<std::string>{"qelm://status", "qelm://status", "qelm://exit"}));
    EXPECT_EQ(app.deliveries(), 1u);
}

// Something the engine left behind keeps its output open: the exit still
// comes, after a grace, and what that process writes later is dropped.
TEST_F(RelayTest, APumpThatNeverEndsDelaysTheExitOnlyByTheGrace) {
    auto relay = StatusRelay::create(app, 1);
    relay->push_line("before");
    relay->finish(1, 50ms);
    relay->push_line("after");
    app.run_pending_tasks();
    EXPECT_EQ(names(), (std::vector<std::string>{"qelm://status", "qelm://exit"}));
}

TEST_F(PumpTest, LogsRedactedAndRelaysAsRead) {
    auto log = start_run_log(app);
    // A line longer than the read buffer, with a two-byte character cut in
    // half by the end of the first read.
    const std::string long_line = std::string(pump_buffer_size - 1, 'x') + "\xC3\xA9 end";
    pump_engine_output(app, std::make_unique<ChunkStream>(std::vector<std::string>{
                                "connecting\r\nrelay Token=s3cret\n", long_line + "\n", "loading\nlast"}),
                       log);
    log.reset();
    EXPECT_EQ(relayed(),
              (std::vector<std::string>{"connecting", "relay Token=s3cret", long_line, "loading", "last"}));
    EXPECT_EQ(logged(), "connecting\n[removed: this line may hold a credential]\n" + long_line + "\nloading\nlast\n");
}

TEST_F(PumpTest, StopsAtInvalidUtf8ButDrainsTheStream) {
    auto log = start_run_log(app);
    auto stream = std::make_unique<ChunkStream>(std::vector<std::string>{
        "good\nbad \xFF line\n", "valid after\n", std::string(100000, 'y') + "\n", "end\n"});
    bool drained = false;
    stream->reached_end = &drained;
    pump_engine_output(app, std::move(stream), log);
    log.reset();
    EXPECT_EQ(relayed(), (std::vector<std::string>{"good"}));
    EXPECT_EQ(logged(), "good\n");
    EXPECT_TRUE(drained);
}

TEST_F(PumpTest, WithoutALogTheLinesStillReachThePage) {
    // The log folder cannot be made: a file stands where a folder should be.
    std::ofstream(dir.path() / "not-a-folder") << "x";
    app.paths_.log_dir = dir.path() / "not-a-folder" / "logs";
    auto log = start_run_log(app);
    pump_engine_output(app, std::make_unique<ChunkStream>(std::vector<std::string>{"one\ntwo\n"}), log);
    EXPECT_EQ(relayed(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(PumpTest, RotatesTheLog) {
    fs::create_directories(app.paths().log_dir);
    std::ofstream(app.paths().log_dir / "engine.log") << "old run\n";
    std::ofstream(app.paths().log_dir / "engine.previous.log") << "older run\n";
    start_run_log(app)->write_line("new run");
    std::ifstream previous(app.paths().log_dir / "engine.previous.log");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(previous), {}), "old run\n");
    EXPECT_EQ(logged(), "new run\n");
}

TEST(EngineLogTail, KeepsTheLastLines) {
    struct Case {
        std::string content;
        std::uint64_t lines;
        std::string tail;
    };
    const Case cases[] = {
        {"a\nb\nc\n", 0, ""},
        {"", 12, ""},
        {"1\n2\n3\n4\n5\n", 12, "1\n2\n3\n4\n5"},
        {"1\r\n2\r\n3", 2, "2\n3"},
        {"a\n\nb\n", 2, "\nb"},
        {"x\xFFy\n", 1, "x\xEF\xBF\xBDy"},
        {"a\rb\n", 1, "a\rb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(last_log_lines(c.content, c.lines), c.tail);
    }
}

struct EngineLogCommands : testing::CommandFixture {};

TEST_F(EngineLogCommands, ReadTheTailAndOpenTheFolder) {
    EXPECT_EQ(*qelm_engine_log(context, 5), "");
    std::ofstream(app.paths().log_dir / "engine.log") << "one\ntwo\nthree\n";
    EXPECT_EQ(*qelm_engine_log(context, 2), "two\nthree");

    ASSERT_TRUE(qelm_open_logs(context));
    EXPECT_EQ(app.opened, (std::vector<std::string>{app.paths().log_dir.string()}));
    app.opener_error = "no file manager";
    auto refused = qelm_open_logs(context);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "no file manager");

    // A log that claims terabytes (sparse) gives its last lines at once: only
    // its tail is read, and a line cut by the tail's start is left out.
    {
        std::ofstream log(app.paths().log_dir / "engine.log", std::ios::binary);
        log << "first\n";
        log.seekp(std::streamoff(2) << 40);
        log << "cut\nlast one\nlast two\n";
    }
    EXPECT_EQ(*qelm_engine_log(context, 3), "last one\nlast two");

    // A log folder that cannot be made: its error is the answer of both, and
    // nothing is opened.
    const platform::AppPaths good_paths = app.paths_;
    std::ofstream(dir.path() / "not-a-folder") << "x";
    app.paths_.log_dir = dir.path() / "not-a-folder" / "logs";
    app.opener_error.reset();
    app.opened.clear();
    auto unreadable = qelm_engine_log(context, 5);
    ASSERT_FALSE(unreadable);
    EXPECT_FALSE(unreadable.error().empty());
    auto unopened = qelm_open_logs(context);
    ASSERT_FALSE(unopened);
    EXPECT_EQ(unopened.error(), unreadable.error());
    EXPECT_TRUE(app.opened.empty());
    app.paths_ = good_paths;

    // A log folder whose path holds letters outside the ANSI code page (a
    // user name, on Windows) reaches the opener as UTF-8 text.
    app.opener_error.reset();
    app.opened.clear();
    app.paths_.log_dir = dir.path() / platform::path_from_utf8("logs \xC3\xA9\xE7\xBA\xA2");
    ASSERT_TRUE(qelm_open_logs(context));
    const char separator = platform::this_os == platform::OsFamily::windows ? '\\' : '/';
    EXPECT_EQ(app.opened, (std::vector<std::string>{platform::path_display_text(dir.path()) + separator +
                                                     "logs \xC3\xA9\xE7\xBA\xA2"}));
}

}  // namespace
}  // namespace qelm::engine
