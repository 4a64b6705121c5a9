/*
 * Follows the search for a game folder through its stages, each tested alone with injected inputs.
 * Text printed by a registry query becomes at most one candidate path; candidates from the
 * registry, the drives and the user's profile are then joined in a fixed order; finally a
 * breadth-first search walks from the candidates into subfolders whose names hold a keyword.
 * Registry, environment and the test for a retail folder are passed in as functions, so no case
 * depends on the machine it runs on. The search cases build real folder trees in a temporary
 * directory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "content/retail_detection.h"
#include "support/fake_app.h"

namespace qelm::content {
namespace {

namespace fs = std::filesystem;

// The value is the text after the first REG_SZ, trimmed, and ends at a second REG_SZ if there is
// one. A value ending in .exe, in any letter case, is cut back to its folder. For "C:\RA2MD.EXE"
// that leaves "C:\" with its backslash, while a bare "RA2MD.EXE" leaves nothing and so gives no
// candidate.
TEST(RetailRegistry, ReadsTheInstallPathFromRegOutput) {
    struct Case {
        const char* name;
        std::string output;
        std::optional<std::string> candidate;
    };
    // Two literals are split right after a hex escape because the next character, A, is itself a
    // hex digit and would be taken into the escape.
    const Case cases[] = {
        {"exe value gives its folder",
         "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Westwood\\Yuri's Revenge\r\n"
         "    InstallPath    REG_SZ    C:\\Westwood\\RA2\\RA2MD.EXE\r\n\r\n",
         "C:\\Westwood\\RA2"},
        {"folder value is the candidate", "    InstallPath    REG_SZ    D:\\Games\\RA2\r\n",
         "D:\\Games\\RA2"},
        {"value with spaces", "    InstallPath    REG_SZ    D:\\My Games\\Red Alert 2   \r\n",
         "D:\\My Games\\Red Alert 2"},
        {"exe in any letter case", "InstallPath REG_SZ E:\\RA2\\game.Exe\n", "E:\\RA2"},
        {"exe at a drive's root", "InstallPath REG_SZ C:\\RA2MD.EXE\n", "C:\\"},
        {"bare exe name has no parent", "InstallPath REG_SZ RA2MD.EXE\n", std::nullopt},
        {"tabs and no carriage returns", "InstallPath\tREG_SZ\tF:\\Westwood\\RA2\n",
         "F:\\Westwood\\RA2"},
        {"text up to a second REG_SZ", "InstallPath  REG_SZ  G:\\A  REG_SZ  G:\\B\n", "G:\\A"},
        {"expandable strings are not read",
         "    InstallPath    REG_EXPAND_SZ    %ProgramFiles%\\RA2\r\n", std::nullopt},
        {"no REG_SZ line at all",
         "ERROR: The system was unable to find the specified registry key or value.\r\n",
         std::nullopt},
        {"only the first REG_SZ line counts, even when empty",
         "InstallPath    REG_SZ    \r\nOther    REG_SZ    C:\\RA2\r\n", std::nullopt},
        {"nothing printed", "", std::nullopt},
        {"invalid bytes become replacement characters", "InstallPath REG_SZ C:\\R\xff" "A2\n",
         "C:\\R\xEF\xBF\xBD" "A2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(registry_candidate(c.output), c.candidate);
    }
}

TEST(RetailCandidates, KeepThePartsOrder) {
    std::vector<std::string> asked;
    // Answers two of the eight keys and records each key it is asked for, so the test can check
    // the order of the queries as well as their results.
    RegistryQuery query = [&](std::string_view key) -> std::optional<std::string> {
        asked.emplace_back(key);
        if (key == "HKLM\\SOFTWARE\\Westwood\\Red Alert 2")
            return "    InstallPath    REG_SZ    C:\\Westwood\\RA2\\RA2.EXE\r\n";
        if (key == "HKCU\\SOFTWARE\\WOW6432Node\\Westwood\\Yuri's Revenge")
            return "    InstallPath    REG_SZ    D:\\YR\r\n";
        return std::nullopt;
    };
    std::map<std::string, std::string> variables = {{"USERPROFILE", "C:\\Users\\ann"}};
    // Holds variables by reference, so the later changes to the map are seen by this same lookup.
    platform::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
        auto found = variables.find(std::string(name));
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };

    auto candidates = retail_candidates(PathStyle::windows, query, env);
    // The order runs from the outside in: machine before user, then the WOW6432Node branch before
    // the plain one, then Yuri's Revenge before Red Alert 2. The search favours earlier
    // candidates, so this order decides which of several installations wins.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "HKLM\\SOFTWARE\\WOW6432Node\\Westwood\\Yuri's Revenge",
                         "HKLM\\SOFTWARE\\WOW6432Node\\Westwood\\Red Alert 2",
                         "HKLM\\SOFTWARE\\Westwood\\Yuri's Revenge",
                         "HKLM\\SOFTWARE\\Westwood\\Red Alert 2",
                         "HKCU\\SOFTWARE\\WOW6432Node\\Westwood\\Yuri's Revenge",
                         "HKCU\\SOFTWARE\\WOW6432Node\\Westwood\\Red Alert 2",
                         "HKCU\\SOFTWARE\\Westwood\\Yuri's Revenge",
                         "HKCU\\SOFTWARE\\Westwood\\Red Alert 2",
                     }));
    // Two registry hits, then six folders on each of the five drives C to G, then four profile
    // folders. Drive C fills indexes 2 to 7, D starts at 8, and G ends at 2 + 30 - 1 = 31.
    ASSERT_EQ(candidates.size(), 2u + 30u + 4u);
    EXPECT_EQ(candidates[0], "C:\\Westwood\\RA2");
    EXPECT_EQ(candidates[1], "D:\\YR");
    EXPECT_EQ(candidates[2], "C:\\Program Files (x86)");
    EXPECT_EQ(candidates[3], "C:\\Program Files");
    EXPECT_EQ(candidates[7], "C:\\Origin Games");
    EXPECT_EQ(candidates[8], "D:\\Program Files (x86)");
    EXPECT_EQ(candidates[31], "G:\\Origin Games");
    EXPECT_EQ((std::vector<std::string>(candidates.begin() + 32, candidates.end())),
              (std::vector<std::string>{"C:\\Users\\ann\\Downloads", "C:\\Users\\ann\\Desktop",
                                        "C:\\Users\\ann\\Documents", "C:\\Users\\ann\\Games"}));

    // No keys and no profile: the drive candidates alone.
    variables.clear();
    // A query that finds nothing adds no candidate, not even an empty one, so the count drops to
    // exactly the 30 drive folders.
    auto none = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_EQ(retail_candidates(PathStyle::windows, none, env).size(), 30u);
    // A relative profile is used as it is.
    variables = {{"USERPROFILE", "ann"}};
    EXPECT_EQ(retail_candidates(PathStyle::windows, none, env).back(), "ann\\Games");
}

TEST(RetailCandidates, OnLinuxAreTheHomeFolders) {
    auto none = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    // Offers both variables to show that the posix style takes HOME and ignores USERPROFILE.
    auto home = [](std::string_view name) -> std::optional<std::string> {
        if (name == "HOME") return "/home/ann";
        if (name == "USERPROFILE") return "C:\\Users\\ann";
        return std::nullopt;
    };
    EXPECT_EQ(retail_candidates(PathStyle::posix, none, home),
              (std::vector<std::string>{"/home/ann/Downloads", "/home/ann/Desktop",
                                        "/home/ann/Documents", "/home/ann/Games"}));
    auto nothing = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    // Without HOME there is no fallback: the list is empty.
    EXPECT_TRUE(retail_candidates(PathStyle::posix, none, nothing).empty());
}

TEST(RetailKeywords, MatchFolderNamesAfterLowerCasing) {
    struct Case {
        std::string name;
        bool entered;
    };
    const Case cases[] = {
        {"Red Alert 2", true},
        {"RA2", true},
        {"redalert2-backup", true},
        {"Yuri's Revenge", true},
        {"WESTWOOD", true},
        {"Command & Conquer", true},
        {"EA Games", true},
        {"Origin Games", true},
        {"The First Decade", true},
        {"SteamLibrary", true},
        {"\u7EA2\u8B66\u4E8C", true},                  // 红警二
        {"\u7EA2\u8272\u8B66\u6212 2", true},          // 红色警戒 2
        {"YUR\u0130", true},                           // İ lower-cases to i and U+0307
        {"Alarm", false},
        {"Program Files", false},
        {"ra 2", false},
        {"red\xff" "alert", false},                    // the invalid byte breaks the word
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folder_name_has_keyword(c.name), c.entered);
    }
}

// A folder tree under a temporary root; a folder holding the marker file
// "ra2md.mix" is the retail folder.
struct RetailSearch : ::testing::Test {
    testing::TempDir dir;
    // Each folder handed to the retail test, in order. It keeps growing across searches within one
    // test, so a test that counts after a second search must clear it first.
    std::vector<fs::path> examined;

    fs::path folder(const std::string& relative) {
        fs::create_directories(dir.path() / relative);
        return dir.path() / relative;
    }
    // Creates the folder and puts the marker file in it, which makes it a hit for the search
    // below.
    fs::path install(const std::string& relative) {
        fs::path at = folder(relative);
        std::ofstream(at / "RA2MD.MIX") << "mix";
        return at;
    }
    // Gives the path without creating anything, so it can also name a folder that does not exist.
    std::string candidate(const std::string& relative) { return (dir.path() / relative).string(); }

    // Runs the real search with a retail test that notes the folder and then looks for the marker.
    // Default limits apply unless a case passes its own.
    std::optional<fs::path> search(const std::vector<std::string>& candidates,
                                   RetailSearchLimits limits = {}) {
        auto is_retail = [this](const fs::path& at) {
            examined.push_back(at);
            return fs::exists(at / "RA2MD.MIX");
        };
        return search_retail(candidates, is_retail, limits);
    }
};

// The hit inside "first" lies one level down, so "second" wins although it comes later. Two
// examined folders show that no subfolder was tried before the last candidate.
TEST_F(RetailSearch, ExaminesEveryCandidateBeforeAnySubfolder) {
    install("first/Red Alert 2");
    fs::path second = install("second");
    EXPECT_EQ(search({candidate("first"), candidate("second")}), second);
    EXPECT_EQ(examined.size(), 2u);
}

// A retail folder under a name without a keyword stays unfound, even directly below a candidate.
// This keeps the walk away from unrelated folders.
TEST_F(RetailSearch, EntersOnlyFoldersNamedWithAKeyword) {
    install("Games/Alarm");
    EXPECT_EQ(search({candidate("Games")}), std::nullopt);

    fs::path red_alert = install("Games/Red Alert 2");
    EXPECT_EQ(search({candidate("Games")}), red_alert);

    fs::remove_all(red_alert);
    fs::path upper = install("Games/RA2");
    EXPECT_EQ(search({candidate("Games")}), upper);
}

TEST_F(RetailSearch, StopsListingBelowDepthThree) {
    // The candidate is depth 0, so this folder is at depth 4. Its parent at depth 3 is still
    // listed, which makes it examined, but it is not listed itself.
    fs::path four = install("root/ra2/ra2/ra2/ra2");
    EXPECT_EQ(search({candidate("root")}), four);

    fs::remove(four / "RA2MD.MIX");
    install("root/ra2/ra2/ra2/ra2/ra2");
    // Drops the five entries of the first search; otherwise the count below would be ten.
    examined.clear();
    EXPECT_EQ(search({candidate("root")}), std::nullopt);
    EXPECT_EQ(examined.size(), 5u);  // root and four levels; the fifth is never examined
}

TEST_F(RetailSearch, SharesOneBudgetOfExaminedFolders) {
    // Examined in order: a, b, a/ra2-1 .. a/ra2-3, then b/yuri: the sixth.
    for (int i = 1; i <= 3; ++i) folder("a/ra2-" + std::to_string(i));
    // Five folders come before this one, so a budget of 6 just reaches it and a budget of 5 ends
    // one short.
    fs::path found = install("b/yuri");
    const std::vector<std::string> candidates = {candidate("a"), candidate("b")};
    EXPECT_EQ(search(candidates, {.folder_budget = 6}), found);
    EXPECT_EQ(search(candidates, {.folder_budget = 5}), std::nullopt);
    // A folder reached twice counts twice.
    EXPECT_EQ(search({candidate("b"), candidate("b")}, {.folder_budget = 2}), std::nullopt);
    // Both visits to b use up two, and its subfolder is the third. With a budget of 2 the search
    // ends before it.
    EXPECT_EQ(search({candidate("b"), candidate("b")}, {.folder_budget = 3}), found);
}

TEST_F(RetailSearch, QueuesFoldersOnlyNotFilesNamedWithAKeyword) {
    folder("root");
    // The name holds a keyword, so it is the entry's kind that keeps it out of the queue.
    std::ofstream(dir.path() / "root" / "ra2 setup.exe") << "x";
    EXPECT_EQ(search({candidate("root")}), std::nullopt);
    EXPECT_EQ(examined, (std::vector<fs::path>{dir.path() / "root"}));
}

TEST_F(RetailSearch, FollowsLinksToFolders) {
    fs::path target = install("elsewhere/game");
    folder("root");
    fs::create_directory_symlink(target, dir.path() / "root" / "RA2 link");
    // The answer is the path through the link, not the target it resolves to.
    EXPECT_EQ(search({candidate("root")}), dir.path() / "root" / "RA2 link");
}

TEST_F(RetailSearch, MissingCandidatesContributeNothing) {
    fs::path found = install("present");
    // A missing folder ahead of the good one must neither end the search nor raise an error. The
    // Windows path is an ordinary relative name on a posix system.
    EXPECT_EQ(search({candidate("missing"), "C:\\Games", candidate("present")}), found);
}

}  // namespace
}  // namespace qelm::content
