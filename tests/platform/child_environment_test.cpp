/*
 * Checks which entries of the launcher's environment reach a child process on each family of
 * systems.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

namespace qelm::platform {
namespace {

TEST(ChildEnvironment, DropsThePackagingVariablesByTheSystemsRuleForNames) {
    // Whole names are compared, so APPDIRS stays although it begins with APPDIR. AppImage is
    // dropped only under the Windows rule. The entry that begins with "=" passes through, and the
    // order is kept.
    const std::vector<std::string> launcher = {"PATH=/usr/bin", "APPDIR=/tmp/.mount", "AppImage=x",
                                               "APPIMAGE=/home/u/q.AppImage", "=C:=C:\\Games",
                                               "APPDIRS=kept", "HOME=/home/u"};
    EXPECT_EQ(child_environment(launcher, OsFamily::posix),
              (std::vector<std::string>{"PATH=/usr/bin", "AppImage=x", "=C:=C:\\Games", "APPDIRS=kept",
                                        "HOME=/home/u"}));
    // Windows compares variable names without regard to letter case.
    EXPECT_EQ(child_environment(launcher, OsFamily::windows),
              (std::vector<std::string>{"PATH=/usr/bin", "=C:=C:\\Games", "APPDIRS=kept", "HOME=/home/u"}));
}

}  // namespace
}  // namespace qelm::platform
