/*
 * Checks three parts of the launcher's start: finding the hidden argument, running work on a
 * thread with a large stack, and reading the switch that forces a failure. They are tested as
 * plain functions, without starting the launcher.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>

#include "main/startup.h"

namespace qelm::launcher {
namespace {

TEST(HiddenArgument, OnlyTheExactArgumentCounts) {
    struct Case {
        std::vector<std::string> arguments;
        bool hidden;
    };
    // The flag may stand at any place after the program, but must match in full. The entry of
    // length 9 ends in a zero byte: a comparison of C strings would stop there and wrongly accept
    // it.
    const Case cases[] = {
        {{"/usr/bin/qelm80z-launcher"}, false},
        {{"/usr/bin/qelm80z-launcher", "--hidden"}, true},
        {{"/usr/bin/qelm80z-launcher", "--automation", "x", "--hidden"}, true},
        {{"/usr/bin/qelm80z-launcher", "--Hidden"}, false},
        {{"/usr/bin/qelm80z-launcher", "--HIDDEN"}, false},
        {{"/usr/bin/qelm80z-launcher", "--hidden=1"}, false},
        {{"/usr/bin/qelm80z-launcher", "-hidden"}, false},
        {{"/usr/bin/qelm80z-launcher", "--hidden "}, false},
        {{"/usr/bin/qelm80z-launcher", " --hidden"}, false},
        {{"/usr/bin/qelm80z-launcher", std::string("--hidden\0", 9)}, false},
        {{"/usr/bin/qelm80z-launcher", "hidden"}, false},
    };
    for (const Case& c : cases) {
        // The brackets make leading and trailing spaces visible in a failure message.
        std::string shown;
        for (const std::string& a : c.arguments) shown += "[" + a + "]";
        EXPECT_EQ(has_argument(c.arguments, kHiddenArgument), c.hidden) << shown;
    }
}

TEST(ContextThread, RunsTheWorkOnAThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    bool other_thread = false;
    pthread_t caller = pthread_self();
    Status ran = run_on_large_stack([&] {
        other_thread = !pthread_equal(caller, pthread_self());
        pthread_attr_t attributes;
        // A failed ASSERT leaves only this lambda. stack then stays 0, and the size check after
        // the run fails too.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    });
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_TRUE(other_thread);
    // At least 8388608 bytes, because the system may give more than was asked for.
    EXPECT_GE(stack, std::size_t{8 * 1024 * 1024});
}

// The second argument supplies the error that thread creation is to report. The work must then not
// run at all, on any thread.
TEST(ContextThread, ACreationFailureNamesTheStackAndTheSystemError) {
    bool ran_work = false;
    Status ran = run_on_large_stack([&] { ran_work = true; }, EAGAIN);
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error(), std::string("unable to create thread with 8MiB stack: ") + std::strerror(EAGAIN));
    EXPECT_FALSE(ran_work);
}

// A null pointer is what getenv gives for an unset variable; it counts the same as empty text. The
// match is case-sensitive, so "Context" forces nothing.
TEST(ForcedFailure, ReadsTheTestSwitch) {
    EXPECT_EQ(forced_failure_from(nullptr), ForcedFailure::none);
    EXPECT_EQ(forced_failure_from(""), ForcedFailure::none);
    EXPECT_EQ(forced_failure_from("thread"), ForcedFailure::thread);
    EXPECT_EQ(forced_failure_from("context"), ForcedFailure::context);
    EXPECT_EQ(forced_failure_from("Context"), ForcedFailure::none);
}

}  // namespace
}  // namespace qelm::launcher
