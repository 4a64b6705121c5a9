// Runs the built launcher and checks how a failed start ends the process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {

#ifdef QELM_LAUNCHER_PATH

// exit_code stays -1 when the pipe cannot be opened or the shell does not exit normally, so such a
// run can never pass for 101.
struct Outcome {
    int exit_code = -1;
    std::string error_output;
};

// `environment` is put before the command (env VAR=value ...).
Outcome run_launcher(const std::string& environment) {
    // The order of the redirections matters: stderr is first joined to the pipe, then stdout alone
    // goes to /dev/null. Swapped, both would be discarded. The single quotes keep a launcher path
    // with spaces in one piece.
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + environment + " '" QELM_LAUNCHER_PATH "' 2>&1 >/dev/null";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return outcome;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) outcome.error_output += buffer.data();
    int status = pclose(pipe);
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    return outcome;
}

TEST(LauncherExit, StartUpFailuresEndWithCode101AndOneMessage) {
    struct Case {
        const char* environment;
        const char* message_start;
    };
    const Case cases[] = {
        {"QELM_TEST_FAIL=thread", "unable to create thread with 8MiB stack: "},
        {"QELM_TEST_FAIL=context", "the generated application context failed during creation"},
        // No display: the shell cannot build the application.
        {"QELM_TEST_FAIL=", "error while running the QELM80Z launcher: "},
    };
    for (const Case& c : cases) {
        Outcome outcome = run_launcher(c.environment);
        EXPECT_EQ(outcome.exit_code, 101) << c.environment;
        // rfind with position 0 can match only at the very start, so any output before the message
        // fails the check.
        EXPECT_EQ(outcome.error_output.rfind(c.message_start, 0), 0u)
            << c.environment << ": " << outcome.error_output;
        // One newline in the whole output means one line, so a second message would be noticed.
        EXPECT_EQ(std::count(outcome.error_output.begin(), outcome.error_output.end(), '\n'), 1)
            << c.environment << ": " << outcome.error_output;
    }
}

#endif

}  // namespace
