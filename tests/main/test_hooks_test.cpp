// The test hooks exist only where the build asks for them: a user's build
// ignores QELM_TEST_FAIL and `--automation`.
#include <gtest/gtest.h>

#include <cstdlib>

#include "main/test_hooks.h"

namespace qelm::launcher {
namespace {

TEST(TestHooks, OnlyInBuildsConfiguredForTests) {
    const bool compiled_in = QELM_EXPECT_TEST_HOOKS;
    const std::vector<std::string> arguments = {"qelm80z-launcher", "--automation"};
    for (const char* forced : {"thread", "context"}) {
        SCOPED_TRACE(forced);
        ASSERT_EQ(::setenv("QELM_TEST_FAIL", forced, 1), 0);
        EXPECT_EQ(forced_failure_from_environment() != ForcedFailure::none, compiled_in);
    }
    ASSERT_EQ(::unsetenv("QELM_TEST_FAIL"), 0);
    EXPECT_EQ(forced_failure_from_environment(), ForcedFailure::none);
    EXPECT_EQ(automation_requested(arguments), compiled_in);
    EXPECT_FALSE(automation_requested(std::vector<std::string>{"qelm80z-launcher", "--Automation"}));
}

}  // namespace
}  // namespace qelm::launcher
