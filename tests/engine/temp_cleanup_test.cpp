/*
 * Checks what clean_temp_work_folders deletes from a temp folder and what it leaves alone. The
 * first two tests build a real directory tree, run the cleanup with a cut-off time and then look
 * at what is still on disk. A /bin/sleep child whose working directory is one of the folders
 * stands for an engine at work, so it has to be alive during the cleanup call and is ended only
 * afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "engine/temp_cleanup.h"
#include "platform/process.h"
#include "support/fake_app.h"

namespace qelm::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(TempCleanup, RemovesOnlyLeftOverWorkFoldersOfTheUser) {
    testing::TempDir dir;
    fs::path temp = dir.path() / "tmp";
    fs::path elsewhere = dir.path() / "elsewhere";
    // The upper-case name and the one without a dash after "spawn" each miss the pattern in one
    // detail. The other four match it, so only age, use or owner can decide about them.
    for (const char* name : {"qelm80z-spawn-abc123", "qelm80z-replay-XYZ789", "QELM80Z-spawn-abc123",
                             "qelm80z-spawnabc123", "qelm80z-spawn-inuse", "qelm80z-spawn-other"})
        fs::create_directories(temp / name);
    fs::create_directories(elsewhere);
    std::ofstream(temp / "qelm80z-spawn-abc123" / "spawn.ini") << "[Settings]";
    std::ofstream(elsewhere / "keep.txt") << "keep";
    // The link and the plain file below have matching names but are no real folders. Following the
    // link would cost keep.txt.
    fs::create_directory_symlink(elsewhere, temp / "qelm80z-spawn-link");
    std::ofstream(temp / "qelm80z-replay-file") << "not a folder";
    // Giving a folder away needs root. Otherwise "other" stays the user's own and is removed like
    // the rest, so the last existence check compares with this flag.
    bool can_give_away = ::geteuid() == 0;
    if (can_give_away) {
        ASSERT_EQ(::chown((temp / "qelm80z-spawn-other").c_str(), 65534, 65534), 0);
    }

    // A process still working in one of them, as an engine from before would.
    auto sleeper = platform::start_with_piped_output({"/bin/sleep", {"30"}, temp / "qelm80z-spawn-inuse"});
    ASSERT_TRUE(sleeper);

    // Every folder here is newer than a launcher started an hour ago.
    clean_temp_work_folders(temp, std::chrono::system_clock::now() - 1h);
    EXPECT_TRUE(fs::exists(temp / "qelm80z-spawn-abc123"));

    // With the cut-off in the future every folder is old enough, and whatever survives does so for
    // its name, type, owner or use.
    clean_temp_work_folders(temp, std::chrono::system_clock::now() + 1h);
    EXPECT_FALSE(fs::exists(temp / "qelm80z-spawn-abc123"));
    EXPECT_FALSE(fs::exists(temp / "qelm80z-replay-XYZ789"));
    EXPECT_TRUE(fs::exists(temp / "QELM80Z-spawn-abc123"));
    EXPECT_TRUE(fs::exists(temp / "qelm80z-spawnabc123"));
    EXPECT_TRUE(fs::exists(temp / "qelm80z-spawn-inuse"));
    EXPECT_TRUE(fs::is_symlink(temp / "qelm80z-spawn-link"));
    EXPECT_TRUE(fs::exists(elsewhere / "keep.txt"));
    EXPECT_TRUE(fs::exists(temp / "qelm80z-replay-file"));
    EXPECT_EQ(fs::exists(temp / "qelm80z-spawn-other"), can_give_away);

    ASSERT_TRUE((*sleeper)->terminate());
    for (int i = 0; i < 200; ++i) {
        auto state = (*sleeper)->try_wait();
        ASSERT_TRUE(state);
        if (state->has_value()) {
            EXPECT_EQ(**state, 1);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
}

TEST(TempCleanup, KeepsARunningEnginesFolderWhenTheTempFolderIsReachedThroughALink) {
    testing::TempDir dir;
    fs::path real = dir.path() / "real-tmp";
    fs::create_directories(real / "qelm80z-spawn-inuse");
    fs::create_directories(real / "qelm80z-spawn-left");
    fs::create_directory_symlink(real, dir.path() / "tmp");
    auto sleeper = platform::start_with_piped_output({"/bin/sleep", {"30"}, real / "qelm80z-spawn-inuse"});
    ASSERT_TRUE(sleeper);

    // This path differs as text from the child's working directory, though both lead to the same
    // folder. Comparing the unresolved paths would miss that it is in use.
    clean_temp_work_folders(dir.path() / "tmp" / ".." / "tmp", std::chrono::system_clock::now() + 1h);
    EXPECT_TRUE(fs::exists(real / "qelm80z-spawn-inuse"));
    EXPECT_FALSE(fs::exists(real / "qelm80z-spawn-left"));
    ASSERT_TRUE((*sleeper)->terminate());
    for (int i = 0; i < 200 && !*(*sleeper)->try_wait(); ++i) std::this_thread::sleep_for(10ms);
}

TEST(TempCleanup, AMissingTempFolderIsNoError) {
    clean_temp_work_folders("/no/such/folder/at/all", std::chrono::system_clock::now());
}

}  // namespace
}  // namespace qelm::engine
