/*
 * Tests launcher.json from its text form up to the commands that use it. The parser and writer are
 * checked alone first, then reading and updating on disk, including writers racing in two
 * processes and in two threads, and finally the status, retail and configure commands. Reading
 * returns the effective settings, in which an engine beside the launcher replaces the stored one,
 * so a test that needs the stored values parses the file itself. An update must read, change and
 * write as one step, because each writer changes one field and has to keep the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "content/launcher_settings.h"
#include "content/status.h"
#include "platform/process_identity.h"
#include "platform/whole_file.h"
#include "support/command_fixture.h"
#include "support/dispatch.h"
#include "support/fake_app.h"
#include "support/files.h"

namespace qelm::content {
namespace {

namespace fs = std::filesystem;

using testing::read_file;

// Creates missing parent folders first. A failed assertion returns from this helper only, and the
// calling test goes on.
void write_text(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(platform::write_file_whole(file, text));
}

// The text is a std::string so that it can hold NUL bytes. An expected nullopt means that the text
// is refused as a whole, while Settings{} means that it was accepted with nothing set.
struct ReaderCase {
    const char* name;
    std::string text;
    std::optional<Settings> expected;
};

TEST(LauncherSettingsReader, AcceptsOnlyTheStrictForm) {
    // The raw strings below hold JSON, where two backslashes stand for one, so the second path is
    // C:\RA2 in both notations.
    Settings both{fs::path("/opt/e"), fs::path("C:\\RA2")};
    // An absent key and a null give the same result. Other keys are skipped, yet their values must
    // be well-formed and their names may not repeat. Around the object only JSON's own white space
    // is accepted, which leaves out the vertical tab. The last two rows give their length, since
    // the text would otherwise end at the NUL: "{}", NUL and "x" make 4 bytes.
    const ReaderCase cases[] = {
        {"empty object", "{}", Settings{}},
        {"both strings", R"({"executable": "/opt/e", "retail": "C:\\RA2"})", both},
        {"nulls", R"({"executable": null, "retail": null})", Settings{}},
        {"white space around", " \t\r\n{\"retail\": \"r\"}\n\r\t ", Settings{std::nullopt, fs::path("r")}},
        {"other keys skipped", R"({"x": {"a": [1, {"b": null}]}, "executable": "e", "y": 2})",
         Settings{fs::path("e"), std::nullopt}},
        {"duplicate known key", R"({"retail": "a", "retail": "b"})", std::nullopt},
        {"duplicate other key", R"({"x": 1, "x": 2})", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{}", std::nullopt},
        {"trailing text", "{} x", std::nullopt},
        {"second object", "{}{}", std::nullopt},
        {"number value", R"({"executable": 5})", std::nullopt},
        {"bool value", R"({"retail": true})", std::nullopt},
        {"array at top", "[]", std::nullopt},
        {"string at top", "\"x\"", std::nullopt},
        {"empty text", "", std::nullopt},
        {"broken skipped value", R"({"x": [1,}, "retail": "r"})", std::nullopt},
        {"vertical tab around", "\v{}", std::nullopt},
        {"NUL in a path", R"({"executable": "a\u0000b"})", std::nullopt},
        {"text after a NUL byte", std::string("{}\0x", 4), std::nullopt},
        {"NUL byte after the object", std::string("{}\0", 3), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_launcher_settings(c.text), c.expected);
    }
}

TEST(LauncherSettingsWriter, WritesTheExactForm) {
    auto text = serialize_launcher_settings({fs::path("C:\\Games\\\"RA2\"\x01\xC3\xA9"), std::nullopt});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\n  \"executable\": \"C:\\\\Games\\\\\\\"RA2\\\"\\u0001\xC3\xA9\",\n  \"retail\": null\n}");
    // A byte that is not UTF-8 is an error here. A replacement character would store the name of a
    // different folder.
    auto bad = serialize_launcher_settings({std::nullopt, fs::path("/a\xFF")});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "path contains invalid UTF-8 characters");
}

struct SettingsFileTest : testing::CommandFixture {
    fs::path file() const { return app.paths().config_dir / "launcher.json"; }
};

TEST_F(SettingsFileTest, RoundTripsThroughASideFile) {
    // A relative path, a space and quotes must all come back unchanged. No engine lies beside the
    // launcher here, so reading returns the stored executable.
    Settings settings{fs::path("relative/engine"), fs::path("/r a/\"q\"")};
    ASSERT_TRUE(write_launcher_settings(app.paths(), settings));
    EXPECT_EQ(read_launcher_settings(app.paths()), settings);
    // Only the file and the lock file beside it: no side file stays.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(app.paths().config_dir))
        names.push_back(entry.path().filename().string());
    // The order of a directory listing is unspecified.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"launcher.json", "launcher.json.lock"}));
    EXPECT_EQ(read_file(file()).back(), '}');
}

TEST_F(SettingsFileTest, AFailedWriteKeepsTheOldFile) {
    // Stores known settings before the side file names are blocked, because this write needs such
    // a name too.
    ASSERT_TRUE(write_launcher_settings(app.paths(), {fs::path("/e"), fs::path("/r")}));
    // Every side file name this process could take is taken by a folder.
    for (int n = 1; n < 200; ++n)
        fs::create_directory(file().string() + "." + std::to_string(platform::current_process_id()) + "-" +
                             std::to_string(n) + ".part");
    // The call has to report the failure, and the read below shows that launcher.json still holds
    // both old values.
    EXPECT_FALSE(write_launcher_settings(app.paths(), {std::nullopt, std::nullopt}));
    EXPECT_EQ(read_launcher_settings(app.paths()), (Settings{fs::path("/e"), fs::path("/r")}));
}

#ifndef _WIN32
// GCC names a sanitizer build with a macro, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QELM_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// This check has its own #if because a preprocessor without __has_feature could not parse the
// call, even behind a defined() test on the same line.
#define QELM_UNDER_SANITIZER 1
#endif
#endif

// Two launcher processes (two desktop sessions of one user) changing
// different fields of one launcher.json at once: every write succeeds, and
// neither ever loses the other's change nor its own.
TEST_F(SettingsFileTest, TwoProcessesWritingAtOnceLoseNothing) {
#ifdef QELM_UNDER_SANITIZER
    // The sanitizers' runtimes keep threads and locks of their own that a
    // forked child can inherit held; the plain build runs this race.
    GTEST_SKIP() << "forking writers under a sanitizer runtime";
#endif
    // Both fields start as null, so neither final value can come from anywhere but the two
    // children.
    ASSERT_TRUE(write_launcher_settings(app.paths(), {}));
    constexpr int writes = 150;
    // Changes one field over and over and returns the child's exit code: 0 for success, 1 when an
    // update fails and 2 when the value read back is not the one just written.
    auto writer = [&](bool executable) {
        for (int i = 0; i < writes; ++i) {
            fs::path value = (executable ? "/e/" : "/r/") + std::to_string(i);
            // The callback sets one field and leaves the other as it was read. Reading and writing
            // have to happen under one lock, or this process could write back an outdated copy of
            // the field that the other has just changed.
            auto updated = update_launcher_settings(app.paths(), [&](Settings& s) {
                (executable ? s.executable : s.retail) = value;
            });
            if (!updated) return 1;
            Settings now = read_launcher_settings(app.paths());
            // No other process writes this field, so the value must be there however the two
            // interleave.
            if ((executable ? now.executable : now.retail) != value) return 2;
            // Once written, the other's field never falls back to null.
            if (i > 0 && !(executable ? now.executable : now.retail)) return 3;
        }
        return 0;
    };
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // The first child writes the executable and the second the retail folder. _exit ends the
        // child at once; returning would run the fixture's teardown and the remaining tests a
        // second time in the child.
        if (children[c] == 0) ::_exit(writer(c == 0));
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // False if a signal ended the child, in which case there is no exit code to read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // With 150 writes, numbered from 0, the last values are /e/149 and /r/149. An overwritten
    // update would show as a lower number or a null.
    EXPECT_EQ(read_launcher_settings(app.paths()),
              (Settings{fs::path("/e/" + std::to_string(writes - 1)), fs::path("/r/" + std::to_string(writes - 1))}));
}
#endif

// The same race within one process, where the lock has to keep threads apart as well.
TEST_F(SettingsFileTest, ConcurrentUpdatesKeepEachOthersField) {
    for (int round = 0; round < 20; ++round) {
        // Clears both fields in each round; values left from the round before would hide a lost
        // update.
        ASSERT_TRUE(write_launcher_settings(app.paths(), {}));
        std::thread retail([&] {
            (void)update_launcher_settings(app.paths(), [](Settings& s) { s.retail = fs::path("/r"); });
        });
        (void)update_launcher_settings(app.paths(), [](Settings& s) { s.executable = fs::path("/e"); });
        // The read below must wait for both updates.
        retail.join();
        ASSERT_EQ(read_launcher_settings(app.paths()), (Settings{fs::path("/e"), fs::path("/r")}));
    }
}

TEST_F(SettingsFileTest, ReadingCreatesTheFolderButNotTheFile) {
    // A missing file reads as empty settings, not as an error.
    EXPECT_EQ(read_launcher_settings(app.paths()), Settings{});
    EXPECT_TRUE(fs::is_directory(app.paths().config_dir));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(SettingsFileTest, TheEngineBesideTheLauncherWins) {
    // Both fields are stored, but only the executable gives way to the engine placed beside the
    // launcher; the retail folder is returned as stored.
    write_text(file(), R"({"executable": "/other/engine", "retail": "/r"})");
    write_text(app.paths().executable->parent_path() / "qelm80z", "engine");
    auto settings = read_launcher_settings(app.paths());
    EXPECT_EQ(settings.executable, app.paths().executable->parent_path() / "qelm80z");
    EXPECT_EQ(settings.retail, fs::path("/r"));
}

TEST_F(SettingsFileTest, StatusWithNothingConfigured) {
    auto report = qelm_status(context);
    ASSERT_TRUE(report);
    // The page receives the keys in this order.
    EXPECT_EQ(report->dump(),
              R"({"executable":false,"retail":false,"detail":null,"engine_path":null,"engine_bundled":false,"tray_hosted":true})");
}

TEST_F(SettingsFileTest, StatusTellsWhetherATrayHostShowsTheIcon) {
    for (bool hosted : {true, false}) {
        app.main_tray.shown_by_host = hosted;
        EXPECT_EQ(qelm_status(context).value()["tray_hosted"], hosted);
    }
    app.has_tray = false;
    EXPECT_EQ(qelm_status(context).value()["tray_hosted"], false);
}

TEST_F(SettingsFileTest, StatusReportsTheEffectiveSettings) {
    fs::path retail = dir.path() / "retail";
    // An empty file is enough, since the folder is recognized by the name of an entry and not by
    // its content.
    write_text(retail / "RA2MD.MIX", "");
    fs::path engine = app.paths().executable->parent_path() / "qelm80z";
    write_text(engine, "engine");
    write_text(file(), R"({"executable": "/nowhere", "retail": ")" + retail.string() + "\"}");
    auto report = qelm_status(context);
    ASSERT_TRUE(report);
    // The stored "/nowhere" appears nowhere in the report: the engine beside the launcher supplies
    // both the path and the bundled flag.
    EXPECT_EQ(*report, (Json{{"executable", true}, {"retail", true}, {"detail", retail.string()},
                             {"engine_path", engine.string()}, {"engine_bundled", true}, {"tray_hosted", true}}));
}

TEST_F(SettingsFileTest, StatusShowsAStoredFolderWithoutTheMarker) {
    write_text(file(), R"({"executable": "/tmp", "retail": "/no/such/folder"})");
    auto report = qelm_status(context);
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["executable"], false);  // a folder is no engine
    EXPECT_EQ((*report)["retail"], false);
    // The stored path is still reported although it does not qualify, so the page can name the
    // folder that failed.
    EXPECT_EQ((*report)["detail"], "/no/such/folder");
}

TEST_F(SettingsFileTest, RetailFolderTest) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        bool expected;
    };
    // An entry counts if its whole name matches without regard to case, whether it is a file or a
    // folder.
    const Case cases[] = {
        {"lower case", {"ra2md.mix"}, {}, true},
        {"capitals", {"RA2MD.MIX"}, {}, true},
        {"a folder of that name", {}, {"ra2md.mix"}, true},
        {"a longer name", {"ra2md.mix.bak"}, {}, false},
        {"empty", {}, {}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a numbered folder of its own, so the marker of one case cannot satisfy
        // the next.
        fs::path folder = dir.path() / ("retail" + std::to_string(n++));
        fs::create_directories(folder);
        for (const auto& name : c.files) write_text(folder / name, "");
        for (const auto& name : c.folders) fs::create_directories(folder / name);
        EXPECT_EQ(is_retail_folder(folder), c.expected);
    }
    // A missing folder is a plain false, not an error.
    EXPECT_FALSE(is_retail_folder(dir.path() / "missing"));
}

TEST_F(SettingsFileTest, SetRetailStoresOnlyAFolderWithTheMarker) {
    fs::path without = dir.path() / "without";
    write_text(without / "ra2md.mix.bak", "");
    auto refused = qelm_set_retail(context, without.string());
    // Refusing a folder is a successful call whose value is false. Nothing is stored, so
    // launcher.json does not even come into being.
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, false);
    EXPECT_FALSE(fs::exists(file()));

    fs::path with = dir.path() / "with";
    write_text(with / "Ra2Md.Mix", "");
    write_text(app.paths().executable->parent_path() / "qelm80z", "engine");
    auto stored = qelm_set_retail(context, with.string());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, true);
    // Parses the file directly, because read_launcher_settings would put in the engine beside the
    // launcher and hide what was stored.
    auto written = parse_launcher_settings(read_file(file()));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->retail, with);
    // Nothing had set an executable. The update starts from the effective settings, so storing the
    // retail folder also writes down the path of the engine beside the launcher.
    EXPECT_EQ(written->executable, app.paths().executable->parent_path() / "qelm80z");
}

TEST_F(SettingsFileTest, ConfigureChoosesByKind) {
    // One choice serves one chooser call. It is set again for the second call but not for the
    // third, which therefore behaves as cancelled.
    app.next_choice = "/picked/engine";
    ASSERT_TRUE(testing::finish_here(qelm_configure(context, "executable")));
    app.next_choice = "/picked/folder";
    ASSERT_TRUE(testing::finish_here(qelm_configure(context, "Executable")));  // any other kind picks the retail folder
    EXPECT_EQ(app.chooser_calls, (std::vector<std::string>{"file:", "folder:"}));
    // The second choice changed the retail folder and kept the executable stored by the first.
    EXPECT_EQ(read_launcher_settings(app.paths()), (Settings{fs::path("/picked/engine"), fs::path("/picked/folder")}));

    std::string before = read_file(file());
    auto cancelled = testing::finish_here(qelm_configure(context, "retail"));
    ASSERT_TRUE(cancelled);
    // Cancelling is a success with a null value, and the file keeps its exact bytes.
    EXPECT_TRUE(cancelled->is_null());
    EXPECT_EQ(read_file(file()), before);
}

}  // namespace
}  // namespace qelm::content
