/*
 * Runs a real child process and checks what comes back from it: its output, its exit status, and
 * the arguments and environment it received. The child is qelm80z.exe beside the test program, and
 * its first argument picks what it does. Tests that read its output drain the pipes to their end
 * first and ask for the exit code afterwards, since a child can block on a full pipe and would
 * then never end. Arguments and variable values come back as hexadecimal lines, which
 * hex_lines_to_text turns into text again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/engine_log.h"
#include "engine/output_pump.h"
#include "platform/app_paths.h"
#include "platform/engine_location.h"
#include "platform/path_text.h"
#include "platform/process.h"
#include "platform/run_capture.h"
#include "support/fake_app.h"

namespace qelm::platform {
namespace {

using namespace std::chrono_literals;

// The test child, built beside this program as the engine.
std::filesystem::path child() {
    // The lookup starts from the running program's own path, so the working directory of the test
    // run does not matter.
    auto paths = system_app_paths("com.qelm80z.launcher");
    return paths.executable->parent_path() / "qelm80z.exe";
}

// Polls at most 400 times with 25 ms between tries, which is about ten seconds, so a hanging child
// fails the test instead of blocking it. A failed query and a timeout both return -1 after
// recording a failure.
int wait_for_exit(ChildProcess& process) {
    for (int i = 0; i < 400; ++i) {
        auto status = process.try_wait();
        EXPECT_TRUE(status.ok()) << status.error();
        if (!status.ok()) return -1;
        // The result holds an optional: empty while the child still runs, otherwise the exit code,
        // hence the double dereference.
        if (*status) return **status;
        std::this_thread::sleep_for(25ms);
    }
    ADD_FAILURE() << "the child did not end";
    return -1;
}

// Undoes the child's encoding line by line, so "6162" becomes "ab". An empty line gives an empty
// text, which keeps an empty argument countable.
std::vector<std::string> hex_lines_to_text(const std::string& output) {
    std::vector<std::string> texts;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string text;
        // Comparing i + 1 with the size avoids an unsigned wrap on an empty line and skips an
        // unpaired last character. The lone "-" the child prints for an unset variable therefore
        // decodes to an empty text and never reaches stoi, which would throw on it.
        for (std::size_t i = 0; i + 1 < line.size(); i += 2)
            text += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        texts.push_back(text);
    }
    return texts;
}

TEST(WindowsEngineRun, OutputLinesReachThePageAndTheLogThroughThePumps) {
    testing::TempDir dir;
    testing::FakeApp app(dir.path());
    auto started = start_with_piped_output({child(), {"lines"}, dir.path()});
    ASSERT_TRUE(started.ok()) << started.error();
    auto& process = **started;
    auto log = engine::start_run_log(app);
    auto relay = engine::StatusRelay::create(app, 2);
    // Each stream has its own thread, so the child cannot stall on one full pipe while the other
    // is being read. std::thread copies its arguments, so app needs std::ref to stay the same
    // object.
    std::thread out(engine::pump_engine_output, std::ref(app), process.take_stdout(), log, relay);
    std::thread err(engine::pump_engine_output, std::ref(app), process.take_stderr(), log, relay);
    // Both pumps must have returned before the events and the log are examined, or late lines
    // could be missed.
    out.join();
    err.join();
    EXPECT_EQ(wait_for_exit(process), 7);

    std::vector<std::string> relayed;
    for (const auto& event : app.events())
        if (event.name == "qelm://status") relayed.push_back(event.payload.get<std::string>());
    std::vector<std::string> standard_output;
    // The line from standard error can land anywhere among the others, so it is taken out here and
    // counted on its own below. What remains must keep the order in which the child wrote it.
    std::copy_if(relayed.begin(), relayed.end(), std::back_inserter(standard_output),
                 [](const std::string& line) { return line != "on standard error"; });
    // The child ends its first line with CR LF and its last with nothing, yet both arrive as plain
    // text without line ends.
    EXPECT_EQ(standard_output,
              (std::vector<std::string>{"first line", "second line", "last line without a line feed"}));
    EXPECT_EQ(std::count(relayed.begin(), relayed.end(), "on standard error"), 1);

    log.reset();  // closes engine.log
    // Read in text mode, a CR LF in the log would turn into LF and a stray CR would go unnoticed.
    std::ifstream file(app.paths().log_dir / "engine.log", std::ios::binary);
    std::string logged((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The two streams interleave in no fixed order; each line is whole.
    for (const char* line : {"first line\n", "second line\n", "last line without a line feed\n",
                             "on standard error\n"})
        EXPECT_NE(logged.find(line), std::string::npos) << line << " in " << logged;
    // The searches above would also pass with repeated or extra text. The total of 11 + 12 + 30 +
    // 18 = 71 bytes rules that out.
    EXPECT_EQ(logged.size(), std::string("first line\nsecond line\nlast line without a line feed\n"
                                         "on standard error\n").size());
}

// The fault's status has its top bit set, so it turns negative as a 32-bit number. The second wait
// shows that the status can be asked for again after the child has ended.
TEST(WindowsEngineRun, ExitStatusesAreSigned32BitNumbers) {
    auto crashed = start_with_piped_output({child(), {"crash"}, {}});
    ASSERT_TRUE(crashed.ok()) << crashed.error();
    // 0xC0000005, an access violation, read as a signed number.
    EXPECT_EQ(wait_for_exit(**crashed), static_cast<std::int32_t>(0xC0000005u));
    EXPECT_LT(wait_for_exit(**crashed), 0);
}

// The child would sleep for a minute, far longer than wait_for_exit polls, so an exit seen here
// comes from terminate.
TEST(WindowsEngineRun, TerminateEndsTheEngineWithExitCodeOne) {
    auto started = start_with_piped_output({child(), {"sleep"}, {}});
    ASSERT_TRUE(started.ok()) << started.error();
    auto status = (*started)->try_wait();
    ASSERT_TRUE(status.ok());
    EXPECT_FALSE(*status) << "still running";
    ASSERT_TRUE((*started)->terminate().ok());
    EXPECT_EQ(wait_for_exit(**started), 1);
    // Terminating a process that has ended is no error.
    EXPECT_TRUE((*started)->terminate().ok());
}

// Windows hands a new process one command line, not a list, so the starter must quote arguments
// and double backslashes that stand before a quote. The list holds the cases where that goes wrong
// easily, such as a final backslash that could swallow the closing quote.
TEST(WindowsEngineRun, ArgumentsArriveExactlyAsGiven) {
    const std::vector<std::string> arguments = {
        "C:\\Games\\Red Alert 2\\",      // a folder ending in a backslash
        "D:\\My \"Games\"\\RA2",         // spaces and quotes
        "",
        "tab\tand  two spaces",
        "a\\\\\"b\\",
        "\xE7\xBA\xA2\xE8\x89\xB2\xE8\xAD\xA6\xE6\x88\x92 2",  // 红色警戒 2
        "-SPAWN",
    };
    // The mode word comes first and the child does not print it, so the decoded output must equal
    // the arguments alone.
    std::vector<std::string> with_mode = {"echo"};
    with_mode.insert(with_mode.end(), arguments.begin(), arguments.end());

    // Through the engine's start.
    auto started = start_with_piped_output({child(), with_mode, {}});
    ASSERT_TRUE(started.ok()) << started.error();
    auto stream = (*started)->take_stdout();
    std::string output;
    char buffer[4096];
    // A read of zero bytes marks the end of the stream, reached once the child has closed its
    // side.
    for (;;) {
        auto got = stream->read(buffer);
        ASSERT_TRUE(got.ok()) << got.error();
        if (*got == 0) break;
        output.append(buffer, *got);
    }
    EXPECT_EQ(wait_for_exit(**started), 0);
    EXPECT_EQ(hex_lines_to_text(output), arguments);

    // Through run-and-capture, as the probe and reg.exe are run.
    auto captured = run_and_capture(child(), with_mode, 20s);
    ASSERT_TRUE(captured.ok()) << captured.error();
    EXPECT_EQ(captured->exit_code, 0);
    EXPECT_EQ(hex_lines_to_text(captured->standard_output), arguments);
}

// Reads a started child's standard output to its end.
std::string output_of(ChildProcess& process) {
    auto stream = process.take_stdout();
    std::string output;
    char buffer[4096];
    for (;;) {
        auto got = stream->read(buffer);
        // A read error ends the loop just like the end of the stream, so callers have to compare
        // the text to notice a cut-off output.
        if (!got.ok() || *got == 0) return output;
        output.append(buffer, *got);
    }
}

TEST(WindowsEngineRun, TheEngineGetsTheEnvironmentWithoutThePackagingVariables) {
    const std::string value = "C:\\\xE7\xBA\xA2 x";  // non-ASCII, through the UTF-16 block
    _wputenv_s(L"QELM_TEST_KEPT", path_from_utf8(value).c_str());
    // Set in mixed case here and asked for as APPDIR below. Windows ignores case in variable
    // names, so the removal has to do so too.
    _wputenv_s(L"AppDir", L"C:\\mount");
    _wputenv_s(L"APPIMAGE", L"C:\\q.AppImage");
    auto started = start_with_piped_output({child(), {"env", "QELM_TEST_KEPT", "APPDIR", "APPIMAGE"}, {}});
    // An empty value removes the variable. This comes after the start, which must see both
    // variables set, and before the first assertion, which could leave the test early.
    _wputenv_s(L"AppDir", L"");
    _wputenv_s(L"APPIMAGE", L"");
    ASSERT_TRUE(started.ok()) << started.error();
    std::string output = output_of(**started);
    EXPECT_EQ(wait_for_exit(**started), 0);
    auto lines = hex_lines_to_text(output);
    ASSERT_EQ(lines.size(), 3u) << output;
    EXPECT_EQ(lines[0], value);
    // Compared undecoded, because "-" for an unset variable and a blank line for an empty one
    // would both decode to an empty text.
    EXPECT_EQ(output.substr(output.find('\n') + 1), "-\n-\n");

    // Without those variables the launcher's environment is simply inherited.
    auto plain = start_with_piped_output({child(), {"env", "QELM_TEST_KEPT"}, {}});
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(hex_lines_to_text(output_of(**plain)), std::vector<std::string>{value});
    EXPECT_EQ(wait_for_exit(**plain), 0);
    _wputenv_s(L"QELM_TEST_KEPT", L"");
}

TEST(WindowsRunAndCapture, KeepsBothStreamsAndTheExitCode) {
    auto run = run_and_capture(child(), {"lines"}, std::nullopt);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->exit_code, 7);
    EXPECT_FALSE(run->timed_out);
    // Captured output stays byte for byte as written: the CR LF survives and no line feed is added
    // at the end.
    EXPECT_EQ(run->standard_output, "first line\r\nsecond line\nlast line without a line feed");
    EXPECT_EQ(run->standard_error, "on standard error\n");
}

// The child would sleep for 60 seconds, so returning within 20 shows that the run was cut short
// and not waited out. A timeout still counts as an ok result and is told apart by timed_out.
TEST(WindowsRunAndCapture, EndsARunPastItsTimeLimit) {
    auto begun = std::chrono::steady_clock::now();
    auto run = run_and_capture(child(), {"sleep"}, 500ms);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_TRUE(run->timed_out);
    EXPECT_FALSE(run->exit_code);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 20s);
}

TEST(WindowsRunAndCapture, AMissingProgramGivesTheSystemsText) {
    auto missing = child().parent_path() / "no such engine.exe";
    auto run = run_and_capture(missing, {}, std::nullopt);
    ASSERT_FALSE(run.ok());
    EXPECT_FALSE(run.error().empty());
    auto started = start_with_piped_output({missing, {}, {}});
    ASSERT_FALSE(started.ok());
    // Both ways of starting a program must report the same text for the same failure.
    EXPECT_EQ(started.error(), run.error());
}

}  // namespace
}  // namespace qelm::platform
