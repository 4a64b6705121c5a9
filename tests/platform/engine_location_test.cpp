#include "platform/engine_location.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/fake_app.h"

namespace qelm::platform {
namespace {

namespace fs = std::filesystem;

// What stands beside the launcher decides whether it is the engine: only a
// regular file of the system's engine name counts.
TEST(EngineBesideTheLauncher, OnlyARegularFileOfTheEnginesNameCounts) {
    struct Case {
        const char* name;
        const char* beside;  // what is placed beside the launcher, by name
        bool is_folder;
        OsFamily os;
        bool found;
    };
    const Case cases[] = {
        {"engine file", "qelm80z", false, OsFamily::posix, true},
        {"engine file on Windows", "qelm80z.exe", false, OsFamily::windows, true},
        {"a folder of that name", "qelm80z", true, OsFamily::posix, false},
        {"a folder of the Windows name", "qelm80z.exe", true, OsFamily::windows, false},
        {"the other system's name", "qelm80z", false, OsFamily::windows, false},
        {"nothing there", nullptr, false, OsFamily::posix, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        AppPaths paths;
        paths.executable = dir.path() / "qelm80z-launcher";
        if (c.beside && c.is_folder) fs::create_directories(dir.path() / c.beside);
        if (c.beside && !c.is_folder) std::ofstream(dir.path() / c.beside) << "engine";
        auto found = engine_beside_launcher_path(paths, c.os);
        EXPECT_EQ(found.has_value(), c.found);
        if (found && c.beside) {
            EXPECT_EQ(*found, dir.path() / c.beside);
        }
    }
}

TEST(EngineBesideTheLauncher, NoneWhenTheLaunchersOwnPathIsUnknown) {
    EXPECT_FALSE(engine_beside_launcher_path(AppPaths{}));
    AppPaths bare;
    bare.executable = fs::path("qelm80z-launcher");  // no folder to look in
    EXPECT_FALSE(engine_beside_launcher_path(bare));
}

}  // namespace
}  // namespace qelm::platform
