/*
 * Tests the platform layer against the real system: the user's folders, the engine lookup beside
 * the launcher, reading, writing and replacing whole files, and opening a folder. File tests work
 * inside a TempDir of their own, while the folder tests compare with the environment of the
 * process. Where Windows supplies the error text, only its presence is checked, since its wording
 * depends on the system's language.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/app_paths.h"
#include "platform/desktop_services.h"
#include "platform/engine_location.h"
#include "platform/path_text.h"
#include "platform/replace_file.h"
#include "platform/whole_file.h"
#include "support/fake_app.h"

namespace qelm::platform {
namespace {

namespace fs = std::filesystem;

// The prefix's folders as the environment of the process names them.
fs::path from_environment(const wchar_t* variable) {
    // The result is null for an unset variable. That is recorded as a failure and an empty path is
    // returned, so a path is never built from null.
    const wchar_t* value = _wgetenv(variable);
    EXPECT_NE(value, nullptr) << "no variable";
    return value ? fs::path(value) : fs::path();
}

// Asks whether both paths lead to the same folder, not whether they are spelled alike, since TEMP
// may hold a short 8.3 name. With the error_code overload a missing folder gives false instead of
// an exception.
bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

TEST(WindowsFolders, ComeFromTheKnownFoldersOfTheUser) {
    auto paths = system_app_paths("com.qelm80z.launcher");
    EXPECT_EQ(paths.config_dir, from_environment(L"APPDATA") / "com.qelm80z.launcher");
    // Settings and data share the roaming folder, while the logs go under the local one.
    EXPECT_EQ(paths.data_dir, paths.config_dir);
    EXPECT_EQ(paths.log_dir, from_environment(L"LOCALAPPDATA") / "com.qelm80z.launcher" / "logs");
    EXPECT_TRUE(same_folder(paths.temp_dir, from_environment(L"TEMP")))
        << paths.temp_dir << " " << from_environment(L"TEMP");
    ASSERT_TRUE(paths.executable);
    EXPECT_EQ(paths.executable->filename(), "qelm_windows_tests.exe");
    EXPECT_TRUE(fs::is_regular_file(*paths.executable));
}

TEST(WindowsFolders, TheEngineBesideTheLauncherIsFound) {
    auto paths = system_app_paths("com.qelm80z.launcher");
    // Needs qelm80z.exe to lie beside the test program.
    auto engine = engine_beside_launcher_path(paths);
    ASSERT_TRUE(engine);
    EXPECT_EQ(*engine, paths.executable->parent_path() / "qelm80z.exe");
    EXPECT_EQ(engine_file_name(this_os), "qelm80z.exe");

    // Not when the launcher's folder holds a folder of that name.
    testing::TempDir dir;
    fs::create_directories(dir.path() / "qelm80z.exe");
    // Only the executable's path changes, which moves the search to a folder where the name exists
    // but is not a file.
    paths.executable = dir.path() / "launcher.exe";
    EXPECT_FALSE(engine_beside_launcher_path(paths));
}

TEST(WindowsFiles, ReplaceFileMovesTheSideFileOverTheTarget) {
    testing::TempDir dir;
    const fs::path target = dir.path() / path_from_utf8("QELM.INI \xE7\xBA\xA2");
    const fs::path side = dir.path() / "QELM.INI.launcher";
    ASSERT_TRUE(write_file_whole(target, std::string_view("old")).ok());
    ASSERT_TRUE(write_file_whole(side, std::string_view("new")).ok());
    ASSERT_TRUE(replace_file(side, target).ok());
    // The side file must be gone: it was moved, not copied.
    EXPECT_FALSE(fs::exists(side));
    auto read = read_file_whole(target);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(std::string(read->begin(), read->end()), "new");

    // A folder in the target's place: the system's text, the side file stays.
    fs::create_directories(dir.path() / "folder");
    // Written anew, because the first replacement moved the side file away.
    ASSERT_TRUE(write_file_whole(side, std::string_view("kept")).ok());
    auto moved = replace_file(side, dir.path() / "folder");
    ASSERT_FALSE(moved.ok());
    EXPECT_FALSE(moved.error().empty());
    EXPECT_TRUE(fs::exists(side));
}

TEST(WindowsFiles, ReadsRefuseWhatIsNoFileAndKeepTheLimit) {
    testing::TempDir dir;
    EXPECT_FALSE(read_file_whole(dir.path()).ok());
    EXPECT_FALSE(read_file_whole(dir.path() / "missing").ok());
    ASSERT_TRUE(write_file_whole(dir.path() / "five", std::string_view("12345")).ok());
    // The limit is inclusive: five bytes pass a limit of 5, and a limit of 4 fails with the text
    // the caller supplied.
    EXPECT_EQ(read_file_whole(dir.path() / "five", {5, "too large"}).value().size(), 5u);
    EXPECT_EQ(read_file_whole(dir.path() / "five", {4, "too large"}).error(), "too large");
    auto created = create_private_folder(dir.path() / "work");
    ASSERT_TRUE(created.ok());
    EXPECT_TRUE(*created);
    // A folder that already exists is no error. The value says whether this call made it: true the
    // first time, false the second.
    EXPECT_FALSE(*create_private_folder(dir.path() / "work"));
}

}  // namespace
}  // namespace qelm::platform

namespace qelm::platform {
namespace {

TEST(WindowsOpener, AFolderThatDoesNotExistGivesTheSystemsText) {
    testing::TempDir dir;
    // The folder is named but never created, so the call has nothing to open and must report a
    // failure.
    auto opened = open_with_default_handler(path_display_text(dir.path() / "missing folder"));
    ASSERT_FALSE(opened.ok());
    EXPECT_FALSE(opened.error().empty());
}

}  // namespace
}  // namespace qelm::platform
