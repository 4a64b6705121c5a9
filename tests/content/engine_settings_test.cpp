/*
 * Tests where the engine's settings file lives, how it is found whatever its spelling, and how it
 * is read and replaced. The folder tests use a made-up environment, while the file tests work in a
 * temporary tree with a data folder and a retail folder. Reading tries the data folder first and
 * then the retail one; writing goes to the data folder through a side file that is renamed into
 * place. Reading and writing share one size limit, tested on both sides of its edge.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "content/engine_settings.h"
#include "platform/whole_file.h"
#include "support/fake_app.h"

namespace qelm::content {
namespace {

namespace fs = std::filesystem;

// Builds a lookup over a fixed map, so the process environment is neither read nor changed. A name
// that is missing gives nullopt, while one set to "" gives an empty string; the table below needs
// both.
platform::EnvLookup environment(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        auto found = variables.find(std::string(name));
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

TEST(GameDataFolder, ComesFromTheEnvironment) {
    // The style is an input instead of following the host, so the Windows rules are tested on
    // every platform.
    struct Case {
        const char* name;
        PathStyle style;
        std::map<std::string, std::string> variables;
        const char* folder;  // nullptr: "no user folder"
    };
    const PathStyle windows = PathStyle::windows, posix = PathStyle::posix;
    // A value counts only if it is absolute; otherwise the next variable is tried. On Windows that
    // takes a drive and a root, or a network share: "C:Local" lacks the root and "\Local" the
    // drive. Results are compared as text, so separators matter: "D:\b" becomes
    // "D:\b\AppData/Local/QELM80z", and "/data/a/" does not get a second slash.
    const Case cases[] = {
        {"local app data", windows, {{"LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local"},
                                     {"USERPROFILE", "C:\\Users\\b"}},
         "C:\\Users\\a\\AppData\\Local\\QELM80z"},
        {"network local app data", windows, {{"LOCALAPPDATA", "\\\\server\\share\\a"}},
         "\\\\server\\share\\a\\QELM80z"},
        {"relative local app data", windows, {{"LOCALAPPDATA", "AppData\\Local"},
                                              {"USERPROFILE", "C:\\Users\\b"}},
         "C:\\Users\\b\\AppData/Local/QELM80z"},
        {"drive without root", windows, {{"LOCALAPPDATA", "C:Local"}, {"USERPROFILE", "D:\\b"}},
         "D:\\b\\AppData/Local/QELM80z"},
        {"root without drive", windows, {{"LOCALAPPDATA", "\\Local"}, {"USERPROFILE", "\\b"}},
         nullptr},
        {"empty values", windows, {{"LOCALAPPDATA", ""}, {"USERPROFILE", ""}}, nullptr},
        {"nothing set", windows, {}, nullptr},
        {"posix variables do not count on windows", windows, {{"HOME", "/home/a"}}, nullptr},
        {"xdg data home", posix, {{"XDG_DATA_HOME", "/data/a"}, {"HOME", "/home/a"}},
         "/data/a/QELM80z"},
        {"xdg data home with a final slash", posix, {{"XDG_DATA_HOME", "/data/a/"}},
         "/data/a/QELM80z"},
        {"relative xdg data home", posix, {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/a"}},
         "/home/a/.local/share/QELM80z"},
        {"home only", posix, {{"HOME", "/home/a"}}, "/home/a/.local/share/QELM80z"},
        {"relative home", posix, {{"HOME", "home/a"}}, nullptr},
        {"empty home", posix, {{"XDG_DATA_HOME", ""}, {"HOME", ""}}, nullptr},
        {"windows variables do not count on linux", posix, {{"LOCALAPPDATA", "/x"}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto folder = game_data_folder(c.style, environment(c.variables));
        if (c.folder) {
            // An assertion, because the next line reads the value, which a failed result does not
            // have.
            ASSERT_TRUE(folder.ok()) << folder.error();
            EXPECT_EQ(*folder, c.folder);
        } else {
            ASSERT_FALSE(folder.ok());
            EXPECT_EQ(folder.error(), "no user folder");
        }
    }
}

// Only dir exists at the start. The data and retail folders are mere paths until a test creates
// them, so tests can check whether the code under test makes the folder.
struct EngineSettings : ::testing::Test {
    testing::TempDir dir;
    fs::path data = dir.path() / "QELM80z";
    fs::path retail = dir.path() / "retail";

    // A failed assertion in here returns from put alone, not from the calling test.
    void put(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(platform::write_file_whole(file, text).ok());
    }
    std::string text_of(const fs::path& file) {
        Bytes bytes = platform::read_file_whole(file).value();
        return std::string(bytes.begin(), bytes.end());
    }

    Result<std::string> folder() { return data.string(); }
    // Wraps the configured retail folder in the callback that read_engine_settings takes; nullopt
    // stands for none configured.
    Result<std::optional<Bytes>> read(std::optional<fs::path> configured_retail) {
        return read_engine_settings(folder(), [=] { return configured_retail; });
    }
    static Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
};

TEST_F(EngineSettings, LookupIgnoresCaseAndPrefersTheExactName) {
    // The spellings are added one by one to show the ranking. "Qelm.ini" beats "qelm.ini" because
    // "Q" (0x51) sorts before "q" (0x71), and the exact name wins once it exists. The three files
    // must be able to exist side by side.
    put(data / "qelm.ini", "lower");
    EXPECT_EQ(find_file_ignoring_case(data, "QELM.INI"), data / "qelm.ini");
    put(data / "Qelm.ini", "mixed");
    EXPECT_EQ(find_file_ignoring_case(data, "QELM.INI"), data / "Qelm.ini");  // byte order
    put(data / "QELM.INI", "exact");
    EXPECT_EQ(find_file_ignoring_case(data, "QELM.INI"), data / "QELM.INI");

    fs::create_directories(retail / "ra2md.ini");  // a folder never matches
    put(retail / "ra2md.ini.bak", "longer");
    EXPECT_EQ(find_file_ignoring_case(retail, "RA2MD.INI"), std::nullopt);
    // A folder that does not exist gives the same answer as one without a match, not an error.
    EXPECT_EQ(find_file_ignoring_case(dir.path() / "missing", "RA2MD.INI"), std::nullopt);
}

TEST_F(EngineSettings, ReadsTheSettingsFileElseTheRetailOne) {
    // Nothing anywhere: null, and the game data folder is not created.
    EXPECT_EQ(read(std::nullopt).value(), std::nullopt);
    EXPECT_EQ(read(retail).value(), std::nullopt);
    EXPECT_FALSE(fs::exists(data));

    put(retail / "ra2md.ini", "[Video]\r\nScreenWidth=1024\r\n");
    EXPECT_EQ(read(retail).value(), bytes("[Video]\r\nScreenWidth=1024\r\n"));
    EXPECT_EQ(read(std::nullopt).value(), std::nullopt);  // no retail folder configured

    // The length is given because the text has a NUL inside: 3 + 1 + 5 + 1 = 10 bytes. They must
    // come back unchanged and ahead of the retail file, which still exists.
    put(data / "qelm.ini", std::string("own\0bytes\xff", 10));
    EXPECT_EQ(read(retail).value(), bytes(std::string("own\0bytes\xff", 10)));

    // A folder spelled like the settings file is passed over.
    fs::remove(data / "qelm.ini");
    fs::create_directories(data / "QELM.INI");
    EXPECT_EQ(read(retail).value(), bytes("[Video]\r\nScreenWidth=1024\r\n"));

    // A failed folder lookup is passed on as an error, unlike a folder without settings, which
    // reads as null.
    auto no_folder = read_engine_settings(fail("no user folder"), [] { return std::nullopt; });
    EXPECT_EQ(no_folder.error(), "no user folder");
}

TEST_F(EngineSettings, WriteCreatesTheFolderAndTheFile) {
    // Empty input is valid and gives an empty file. The data folder does not exist yet, so the
    // write has to create it.
    ASSERT_TRUE(write_engine_settings({}, folder()).ok());
    EXPECT_EQ(text_of(data / "QELM.INI"), "");
    EXPECT_FALSE(fs::exists(data / "QELM.INI.launcher"));
}

TEST_F(EngineSettings, WriteReplacesAnExistingFileUnderItsOwnSpelling) {
    // Writing under the exact name would leave two files, and later lookups would prefer the new
    // one. The listing below shows that neither a second spelling nor a side file remains.
    put(data / "qelm.ini", "old");
    ASSERT_TRUE(write_engine_settings(bytes("new\r\n"), folder()).ok());
    EXPECT_EQ(text_of(data / "qelm.ini"), "new\r\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"qelm.ini"});
}

TEST_F(EngineSettings, FailedRenameLeavesNoSideFile) {
    // A folder under the target's name lets the side file be written but makes the rename onto it
    // fail.
    fs::create_directories(data / "QELM.INI");
    auto written = write_engine_settings(bytes("kept"), folder());
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "Is a directory");
    // The one entry left is the folder made above, so the side file was removed after the failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);
}

#ifndef _WIN32  // links and pipes
TEST_F(EngineSettings, ALeftoverSideFileThatIsALinkOrAPipeIsNeverOpened) {
    put(dir.path() / "victim", "untouched");
    fs::create_directories(data);
    // Writing through this link would overwrite "victim", and opening the pipe below for writing
    // could block until a reader came. The write must get past both names and still succeed.
    fs::create_symlink(dir.path() / "victim", data / "QELM.INI.launcher");
    ASSERT_EQ(::mkfifo((data / "QELM.INI.launcher.part").c_str(), 0600), 0);
    ASSERT_TRUE(write_engine_settings(bytes("new"), folder()).ok());
    EXPECT_EQ(text_of(data / "QELM.INI"), "new");
    EXPECT_EQ(text_of(dir.path() / "victim"), "untouched");
}
#endif

TEST_F(EngineSettings, ReadsOverTheWriteLimitAreRefusedWithoutReadingThem) {
    put(data / "QELM.INI", "x");
    // Growing the file changes its size without storing data. The size must therefore be checked
    // before a buffer is allocated or a byte is read.
    fs::resize_file(data / "QELM.INI", std::uintmax_t(2) << 40);  // sparse, claims 2 TiB
    EXPECT_EQ(read(retail).error(), "settings too large");
    // One byte over is refused, and exactly the limit, below, is accepted.
    fs::resize_file(data / "QELM.INI", engine_settings_limit + 1);
    EXPECT_EQ(read(retail).error(), "settings too large");
    fs::resize_file(data / "QELM.INI", engine_settings_limit);
    EXPECT_EQ(read(retail).value()->size(), engine_settings_limit);

    // The retail game's file in its place is held to the same limit.
    fs::remove(data / "QELM.INI");
    // The own file has to be gone first, or the retail one would not be consulted.
    put(retail / "RA2MD.INI", "y");
    fs::resize_file(retail / "RA2MD.INI", std::uintmax_t(256) << 20);
    EXPECT_EQ(read(retail).error(), "settings too large");
}

TEST_F(EngineSettings, SizeLimitIsCheckedFirst) {
    Bytes largest(engine_settings_limit, 'x');
    ASSERT_TRUE(write_engine_settings(largest, folder()).ok());
    EXPECT_EQ(fs::file_size(data / "QELM.INI"), engine_settings_limit);

    Bytes too_large(engine_settings_limit + 1, 'y');
    EXPECT_EQ(write_engine_settings(too_large, folder()).error(), "settings too large");
    // Both conditions fail here, and the size is the one reported. The last call, with empty
    // input, shows the folder error once the size is fine.
    EXPECT_EQ(write_engine_settings(too_large, fail("no user folder")).error(),
              "settings too large");
    // Still the size of the first write: the refused one, a byte longer, did not touch the file.
    EXPECT_EQ(fs::file_size(data / "QELM.INI"), engine_settings_limit);
    EXPECT_EQ(write_engine_settings({}, fail("no user folder")).error(), "no user folder");
}

}  // namespace
}  // namespace qelm::content
