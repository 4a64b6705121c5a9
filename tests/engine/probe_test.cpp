/*
 * Runs the engine probe against shell scripts that play the engine and checks the text that comes
 * back, as a value or as an error. A script's standard output is the answer when it exits with
 * zero; an error comes from its standard error, from output that is not UTF-8, from a failed start
 * or from the time limit. The second fixture reaches the same probe through the command
 * dispatcher, after writing the settings file that names the engine and the retail folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/probe.h"
#include "ipc/dispatcher.h"
#include "platform/whole_file.h"
#include "support/dispatch.h"
#include "support/fake_app.h"

namespace qelm::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fake engines are small shell scripts written into the test's folder.
struct Probe : ::testing::Test {
    testing::TempDir dir;
    // The spaces matter: if the path were split on them, the argument count echoed by the first
    // test would no longer be 3.
    fs::path retail = dir.path() / "Red Alert 2";

    // Scripts share one default name, so a second call replaces the first script; run one before
    // writing the next.
    fs::path script(const std::string& body, const std::string& name = "qelm80z") {
        fs::path file = dir.path() / name;
        EXPECT_TRUE(platform::write_file_whole(file, "#!/bin/sh\n" + body).ok());
        // Without the execute permission the start would fail, as the plain file in
        // EngineThatCannotStart does.
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }
    Result<std::string> probe(const fs::path& engine, std::chrono::milliseconds limit = 20s) {
        return run_engine_probe(engine, retail, limit);
    }
};

TEST_F(Probe, AnswersTheStandardOutputUnchanged) {
    // The arguments come back as they were given, and standard input is empty.
    auto engine = script(
        "printf '{\"campaigns\":[]}\\n%s|%s|%s|%s\\r\\n' \"$#\" \"$1\" \"$2\" \"$3\"\n"
        "cat\n"
        "echo 'a warning on standard error' >&2\n");
    auto output = probe(engine);
    ASSERT_TRUE(output.ok()) << output.error();
    // The 3 is the script's own argument count. Its cat would add anything found on standard
    // input, and the final \r\n shows that a successful answer is not trimmed.
    EXPECT_EQ(*output, "{\"campaigns\":[]}\n3|--probe|--ra2-dir|" + retail.string() + "\r\n");

    // No output with exit code 0 is a success with an empty text, not an error.
    EXPECT_EQ(probe(script("exit 0\n")).value(), "");
}

TEST_F(Probe, FailureTexts) {
    struct Case {
        const char* name;
        std::string body;
        std::string error;
    };
    // The indexes count bytes from zero. {"x":" takes bytes 0 to 5, so the lone lead byte \303 is
    // at 6, and the ( after it cannot continue it. In the last case three bytes come first, and
    // \342\202 lacks the third byte of its character. The byte \377 turns into the replacement
    // character, three bytes in UTF-8.
    const Case cases[] = {
        {"non-zero exit answers the trimmed standard error",
         "echo '{\"campaigns\":[]}'\nprintf '\\n  cannot read the game data\\n\\n' >&2\nexit 3\n",
         "cannot read the game data"},
        {"a silent failure answers the empty text", "exit 1\n", ""},
        {"standard error that is not UTF-8 is decoded with replacements",
         "printf 'bad \\377 byte\\n' >&2\nexit 2\n", "bad \xEF\xBF\xBD byte"},
        {"a process killed by a signal has failed", "echo killed >&2\nkill -9 $$\n", "killed"},
        {"output that is not UTF-8", "printf '{\"x\":\"\\303\\050\"}'\n",
         "invalid utf-8 sequence of 1 bytes from index 6"},
        {"output cut inside a character", "printf 'ok \\342\\202'\n",
         "incomplete utf-8 byte sequence from index 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto output = probe(script(c.body));
        ASSERT_FALSE(output.ok()) << *output;
        EXPECT_EQ(output.error(), c.error);
    }
}

TEST_F(Probe, EngineThatCannotStart) {
    // The message says qelm80z although the file has another name: the text does not follow the
    // path.
    EXPECT_EQ(probe(dir.path() / "missing").error(),
              "cannot start qelm80z: No such file or directory");
    fs::path plain = dir.path() / "plain";
    // A newly written file has no execute permission, which gives an error other than that of a
    // missing file.
    std::ofstream(plain) << "not a program";
    EXPECT_EQ(probe(plain).error(), "cannot start qelm80z: Permission denied");
}

TEST_F(Probe, ReadsBothStreamsAtOnce) {
    // 4 MiB on standard error before standard output: a reader of one stream
    // at a time would leave the engine blocked on a full pipe.
    auto engine = script(
        "head -c 4194304 /dev/zero | tr '\\0' e >&2\n"
        "head -c 1048576 /dev/zero | tr '\\0' o\n"
        "head -c 1048576 /dev/zero | tr '\\0' e >&2\n");
    auto output = probe(engine);
    // The error could hold megabytes of standard error, so only its start is printed.
    ASSERT_TRUE(output.ok()) << output.error().substr(0, 100);
    EXPECT_EQ(*output, std::string(1048576, 'o'));
}

TEST_F(Probe, KilledAtTheTimeLimitWithWhatItStarted) {
    fs::path helper_pid = dir.path() / "helper.pid";
    // The helper inherits the script's output pipes. If only the shell were killed, the pipes
    // would stay open for up to 30 seconds, and a reader waiting for their end would break the 10
    // second bound below.
    auto engine = script("sleep 30 &\necho $! > '" + helper_pid.string() +
                         "'\necho started\nwait\n");
    const auto started = std::chrono::steady_clock::now();
    auto output = probe(engine, 500ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.error(), "qelm80z did not answer the probe within 500 ms");
    // A limit of a minute is worded in seconds, the 500 ms above in milliseconds.
    EXPECT_EQ(probe_timed_out_text(probe_time_limit), "qelm80z did not answer the probe within 60 s");

    // The helper the engine started dies with it (it may linger as a zombie
    // until whoever inherited it reaps it).
    std::string helper;
    std::ifstream(helper_pid) >> helper;
    // No stat file means the process is gone. Otherwise the state letter follows the bracketed
    // command name: in "12 (sleep) Z 1" the match is at the bracket, and two characters on stands
    // Z, a zombie. X means dead.
    auto dead = [&] {
        std::ifstream stat_file("/proc/" + helper + "/stat");
        std::string stat;
        if (!std::getline(stat_file, stat)) return true;
        auto state = stat.find(") ");
        return state != std::string::npos && (stat.at(state + 2) == 'Z' || stat.at(state + 2) == 'X');
    };
    bool gone = dead();
    // A kill takes effect with some delay, so this looks again for up to 200 times 10 ms, about
    // two seconds.
    for (int i = 0; i < 200 && !gone; ++i) {
        std::this_thread::sleep_for(10ms);
        gone = dead();
    }
    EXPECT_TRUE(gone);
}

// The command through the launcher's table.
struct ProbeCommand : Probe {
    // The dispatcher's context is built from these three, so they have to be declared before it.
    testing::FakeApp app{dir.path()};
    ManagedState state;
    ipc::Runtime runtime;
    ipc::Dispatcher dispatcher{CommandContext{app, state, runtime}, ipc::command_table()};

    // Replaces the settings file. A missing value is written as null, and dump() quotes and
    // escapes a path so that the file stays valid JSON.
    void configure(std::optional<fs::path> executable, std::optional<fs::path> retail_folder) {
        auto value = [](const std::optional<fs::path>& path) {
            return path ? Json(path->string()).dump() : std::string("null");
        };
        fs::create_directories(app.paths().config_dir);
        std::ofstream(app.paths().config_dir / "launcher.json")
            << "{\n  \"executable\": " << value(executable) << ",\n  \"retail\": "
            << value(retail_folder) << "\n}";
    }
    CommandResult call() { return testing::call_command(dispatcher, "qelm_probe"); }
};

TEST_F(ProbeCommand, ChecksTheSettingsInOrder) {
    EXPECT_EQ(call().error(), "no executable configured");
    configure(std::nullopt, retail);
    EXPECT_EQ(call().error(), "no executable configured");
    // The executable does not exist, yet the missing retail folder is what gets reported: both
    // settings are checked before anything is started.
    configure(dir.path() / "missing", std::nullopt);
    EXPECT_EQ(call().error(), "no retail folder configured");
    configure(dir.path() / "missing", retail);
    EXPECT_EQ(call().error(), "cannot start qelm80z: No such file or directory");
}

TEST_F(ProbeCommand, RunsTheConfiguredEngine) {
    // The other file name shows that the engine is taken from the settings; $3 is the retail
    // folder.
    configure(script("printf '{\"campaigns\":[{\"id\":\"%s\"}]}' \"$3\"\n", "engine.sh"), retail);
    // The result is one JSON string that holds the engine's text, not the parsed object.
    EXPECT_EQ(call().value(), Json("{\"campaigns\":[{\"id\":\"" + retail.string() + "\"}]}"));
}

}  // namespace
}  // namespace qelm::engine
