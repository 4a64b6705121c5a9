/*
 * Checks that the clean-up of temporary work folders goes by age: folders last changed before the
 * cutoff are removed with their contents, and a newer one stays. The test makes three folders,
 * sets two of them back by an hour through the Windows API, confirms through entry_facts that this
 * worked, and then runs the clean-up.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "engine/temp_cleanup.h"
#include "platform/path_text.h"
#include "platform/process.h"
#include "support/fake_app.h"

namespace qelm::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Dates a folder's creation and last change an hour back.
void make_old(const fs::path& folder) {
    // Windows opens a folder this way only with FILE_FLAG_BACKUP_SEMANTICS, and SetFileTime needs
    // the right to write attributes.
    HANDLE handle = CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    SYSTEMTIME now;
    GetSystemTime(&now);
    FILETIME time;
    SystemTimeToFileTime(&now, &time);
    // The time comes in two 32-bit halves. Joining them lets the subtraction borrow from the high
    // half.
    ULARGE_INTEGER ticks{{time.dwLowDateTime, time.dwHighDateTime}};
    ticks.QuadPart -= 36'000'000'000ULL;  // one hour in 100 ns steps
    time = {ticks.LowPart, ticks.HighPart};
    // The null leaves the time of last access as it is.
    EXPECT_TRUE(SetFileTime(handle, &time, nullptr, &time));
    CloseHandle(handle);
}

TEST(WindowsTempCleanup, RemovesOldWorkFoldersOnly) {
    testing::TempDir temp;
    const fs::path old_spawn = temp.path() / "qelm80z-spawn-Ab12Cd";
    const fs::path old_replay = temp.path() / platform::path_from_utf8("qelm80z-replay-\xE7\xBA\xA2\xE8\xAD\xA6");
    const fs::path fresh = temp.path() / "qelm80z-spawn-Zz99Yy";
    for (const auto& folder : {old_spawn, old_replay, fresh}) fs::create_directories(folder / "replays");
    std::ofstream(old_spawn / "spawn.ini") << "[Settings]";
    // Has to come after the folders are filled, because creating an entry in a folder renews its
    // time of last change.
    for (const auto& folder : {old_spawn, old_replay}) make_old(folder);

    auto facts = platform::entry_facts(old_spawn);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->is_folder);
    EXPECT_FALSE(facts->is_link);
    EXPECT_LT(facts->last_change, fs::file_time_type::clock::now() - 30min);
    auto file_facts = platform::entry_facts(old_spawn / "spawn.ini");
    ASSERT_TRUE(file_facts);
    EXPECT_FALSE(file_facts->is_folder);

    // The cutoff lies one minute back: the two folders dated an hour ago fall before it, the one
    // just made falls after it.
    clean_temp_work_folders(temp.path(), std::chrono::system_clock::now() - 1min);
    EXPECT_FALSE(fs::exists(old_spawn));
    EXPECT_FALSE(fs::exists(old_replay));
    EXPECT_TRUE(fs::exists(fresh)) << "changed since the launcher started";
}

}  // namespace
}  // namespace qelm::engine
