/*
 * Runs real child processes through run_and_capture and checks the exit code, the separately kept
 * output streams and the error given when no program could be started.
 */
#include <gtest/gtest.h>

#include "platform/run_capture.h"

namespace qelm::platform {
namespace {

TEST(RunAndCapture, WaitsWithoutALimitAndKeepsBothStreams) {
    auto run = run_and_capture("/bin/sh", {"-c", "printf out; printf err >&2; exit 7"}, std::nullopt);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->exit_code, 7);
    EXPECT_FALSE(run->timed_out);
    EXPECT_EQ(run->standard_output, "out");
    EXPECT_EQ(run->standard_error, "err");

    auto killed = run_and_capture("/bin/sh", {"-c", "kill -TERM $$"}, std::nullopt);
    ASSERT_TRUE(killed.ok());
    // A child ended by a signal has no exit status of its own, so the signal is reported as a
    // shell does it: 128 plus its number, 15 for SIGTERM.
    EXPECT_EQ(killed->exit_code, 128 + 15);
}

TEST(RunAndCapture, ProgramIsNeverLookedUpOnThePath) {
    auto run = run_and_capture("sh", {"-c", "exit 0"}, std::nullopt);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error(), "No such file or directory");
}

}  // namespace
}  // namespace qelm::platform
