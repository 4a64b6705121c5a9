// The argument and settings checks of the launch commands, in their order,
// and the files they would hand to the engine. No engine starts here.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "content/launcher_settings.h"
#include "content/map_store.h"
#include "engine/launches.h"
#include "engine/replay_store.h"
#include "engine/run_threads.h"
#include "support/command_fixture.h"
#include "support/digests.h"
#include "support/fake_app.h"
#include "support/files.h"

namespace qelm::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::abc_digest;
// Well formed, so it passes the digest check, but no test here installs a map under it.
const std::string other_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The scenario name becomes a file name in the run's folder, so it must not leave that folder,
// replace one of the launcher's own files there, or be a name that Windows reserves or cannot
// store.
TEST(ScenarioNames, RefusesAnythingButAPlainFileName) {
    struct Case {
        std::string name;
        bool valid;
    };
    // The launcher's own names are refused in any letter case but only as a whole, so
    // "spawn.ini.map" passes. Device names are matched up to the first dot: "con.map.x" is
    // refused, while "console.map" and "com10.map" pass. The name with a zero byte needs its
    // length of 8 spelled out, or the string would end after "nul".
    const Case cases[] = {
        {"map one.map", true},
        {"all01umd.map", true},
        {"tn04t2.mpr", true},
        {"con.map.x", false},
        {"", false},
        {".hidden.map", false},
        {"a/b.map", false},
        {"a\\b.map", false},
        {"c:map", false},
        {"spawn.ini", false},
        {"SPAWN.INI", false},
        {"Config.Toml", false},
        {"replays", false},
        {"spawn.ini.map", true},
        {"tab\there.map", false},
        {std::string("nul\0.map", 8), false},
        {"del\x7F.map", false},
        {"CON", false},
        {"aux.map", false},
        {"Com1.map", false},
        {"lpt9", false},
        {"com10.map", true},
        {"console.map", true},
        {"a<b.map", false},
        {"a>b.map", false},
        {"a\"b.map", false},
        {"a|b.map", false},
        {"a?b.map", false},
        {"a*b.map", false},
        {"trailing.", false},
        {"trailing ", false},
        {"caf\xC3\xA9.map", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto checked = check_scenario_name(c.name);
        EXPECT_EQ(checked.ok(), c.valid);
        if (!checked) {
            EXPECT_EQ(checked.error(), "invalid scenario name");
        }
    }
}

// A game id becomes the name of a stored replay, so dots and slashes must not get through. Only
// the characters are checked, not the length or the grouping, which is why a lone dash is valid.
TEST(GameIds, HexDigitsAndDashesOnly) {
    struct Case {
        std::string id;
        bool valid;
    };
    const Case cases[] = {
        {"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", true},
        {"1b4e28ba-2fa1-11d2-883f-0016d3cca427", true},
        {"-", true},
        {"", false},
        {"1b4e 28ba", false},
        {"g", false},
        {"../x", false},
        {"abc.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto checked = check_game_id(c.id);
        EXPECT_EQ(checked.ok(), c.valid);
        if (!checked) {
            EXPECT_EQ(checked.error(), "invalid game id");
        }
    }
}

// With the order reversed, the backslash added before a quote would itself be doubled and the
// quote would end the string early. In the second case the input holds one backslash and one
// quote, and the output holds three backslashes before the quote: two for the first, one for the
// second.
TEST(EngineConfig, EscapesBackslashesThenQuotes) {
    EXPECT_EQ(engine_config_text("C:\\Games\\RA2"), "[paths]\nra2_dir = \"C:\\\\Games\\\\RA2\"\n");
    EXPECT_EQ(engine_config_text("/a\\\"b"), "[paths]\nra2_dir = \"/a\\\\\\\"b\"\n");
    // A byte that is not valid UTF-8 is replaced by U+FFFD, so the file stays valid text.
    EXPECT_EQ(engine_config_text("/r\xFF"), "[paths]\nra2_dir = \"/r\xEF\xBF\xBD\"\n");
}

// The configured engine does not exist, so a launch that passes all its checks ends with "cannot
// start qelm80z", and that error marks the last step in the tables below.
struct LaunchChecksTest : testing::CommandFixture {

    ~LaunchChecksTest() override { EXPECT_TRUE(wait_for_run_threads(10s)); }

    // A false flag leaves the setting absent, which differs from an empty path. Each call replaces
    // the earlier settings, so one test can go through several states.
    void configure(bool engine, bool retail) {
        content::Settings settings;
        if (engine) settings.executable = dir.path() / "no-such-engine";
        if (retail) settings.retail = dir.path() / "retail";
        ASSERT_TRUE(content::write_launcher_settings(app.paths(), settings));
    }
    void install_abc() {
        ASSERT_TRUE(content::qelm_install_map(context, abc_digest, Bytes{'a', 'b', 'c'}));
    }
    // Anything in the temporary folder counts, whatever its name, so a leftover of an unexpected
    // kind is found too.
    std::vector<fs::path> work_folders() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(app.paths().temp_dir)) found.push_back(entry.path());
        return found;
    }
};

// Makes a complete gzip stream in one deflate call, which the 64 spare bytes allow for texts as
// short as these. The cast is needed only because zlib's input pointer is not const; the text is
// not changed.
Bytes gzip_of(std::string_view text) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    Bytes out(text.size() + 64);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST_F(LaunchChecksTest, SpawnChecksInOrder) {
    struct Case {
        const char* name;
        bool engine, retail, map_installed;
        std::string scenario, digest, game_id;
        std::string error;
    };
    // To pin the order, a case may break several things at once and expect the error of the
    // earliest check: the first has a bad digest, an empty scenario and no settings, yet only the
    // digest is named. The game id is looked at after the map, so its case needs everything else
    // in place.
    const Case cases[] = {
        {"bad digest first", false, false, false, "", "ABC", "", "invalid map digest"},
        {"upper-case digest", true, true, true, "m.map",
         "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", "", "invalid map digest"},
        {"scenario before settings", false, false, false, ".m", "", "", "invalid scenario name"},
        {"scenario also without a map", false, false, false, "a/b", "", "", "invalid scenario name"},
        {"engine before retail", false, false, false, "m.map", "", "", "no executable configured"},
        {"retail", true, false, false, "m.map", "", "", "no retail folder configured"},
        {"map not installed", true, true, false, "m.map", other_digest, "", "map not installed"},
        {"bad game id after the files", true, true, true, "m.map", abc_digest, "12 g", "invalid game id"},
        {"launch itself", true, true, true, "m.map", abc_digest, "ab-12", "cannot start qelm80z: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.engine, c.retail);
        // The cases share one fixture, so a map installed by an earlier case stays. The case of
        // the missing map therefore relies on a different digest, not on this flag being false.
        if (c.map_installed) install_abc();
        auto result = qelm_spawn(context, "[Settings]\n", c.scenario, c.digest, c.game_id);
        ASSERT_FALSE(result);
        // Only the start is compared, because the launch error ends with the system's own text.
        EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
        // Holds for the late failures too: a launch that gets as far as starting the engine must
        // still clear its folder away.
        EXPECT_TRUE(work_folders().empty());
    }
}

TEST_F(LaunchChecksTest, ReplayChecksInOrder) {
    struct Case {
        const char* name;
        bool engine, retail, map_installed;
        std::string digest;
        Bytes data;
        std::string error;
    };
    Bytes cut = gzip_of("{}");
    // A gzip stream ends with an 8-byte trailer, a checksum and then the length. Cutting 4 bytes
    // leaves all the compressed data and the checksum, and the replay must still be refused.
    cut.resize(cut.size() - 4);
    const Case cases[] = {
        {"empty digest", true, true, true, "", gzip_of("{}"), "invalid map digest"},
        {"engine", false, false, true, abc_digest, gzip_of("{}"), "no executable configured"},
        {"retail", true, false, true, abc_digest, gzip_of("{}"), "no retail folder configured"},
        {"map", true, true, false, other_digest, gzip_of("{}"), "map not installed"},
        {"not gzip", true, true, true, abc_digest, Bytes{'{', '}'}, "incorrect header check"},
        {"cut short", true, true, true, abc_digest, cut,
         "unexpected end of file"},
        {"launch itself", true, true, true, abc_digest, gzip_of("{}"), "cannot start qelm80z: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.engine, c.retail);
        if (c.map_installed) install_abc();
        auto result = qelm_play_replay(context, c.digest, c.data);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
        // A replay that cannot be unpacked must leave no folder behind either.
        EXPECT_TRUE(work_folders().empty());
    }
}

TEST_F(LaunchChecksTest, PlayChecksTheSettingsAndKeepsItsFolder) {
    configure(false, false);
    EXPECT_EQ(qelm_play(context).error(), "no executable configured");
    configure(true, false);
    EXPECT_EQ(qelm_play(context).error(), "no retail folder configured");
    configure(true, true);
    auto result = qelm_play(context);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("cannot start qelm80z: ")) << result.error();
    // The engine did not start, yet the settings were already written and the play folder is kept.
    std::ifstream config(app.paths().data_dir / "play" / "config.toml");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(config), {}),
              engine_config_text(dir.path() / "retail"));
}

#ifndef _WIN32  // links and pipes
TEST_F(LaunchChecksTest, AConfigFileThatIsALinkOrAPipeIsReplacedNeverOpened) {
    configure(true, true);
    const fs::path play = app.paths().data_dir / "play";
    fs::create_directories(play);
    // If the settings were written through the link, this file's text would change.
    std::ofstream(dir.path() / "victim") << "untouched";
    fs::create_symlink(dir.path() / "victim", play / "config.toml");
    EXPECT_TRUE(qelm_play(context).error().starts_with("cannot start qelm80z: "));
    EXPECT_EQ(testing::read_file(dir.path() / "victim"), "untouched");
    // The link itself has to give way to a regular file with the new settings.
    EXPECT_FALSE(fs::is_symlink(play / "config.toml"));
    EXPECT_EQ(testing::read_file(play / "config.toml"), engine_config_text(dir.path() / "retail"));

    fs::remove(play / "config.toml");
    // Opening a pipe for writing blocks until someone reads from it, so a command that opened the
    // old entry would never return.
    ASSERT_EQ(::mkfifo((play / "config.toml").c_str(), 0600), 0);
    EXPECT_TRUE(qelm_play(context).error().starts_with("cannot start qelm80z: "));  // and it does not hang
    // This read ends only because the pipe has been replaced by a regular file.
    EXPECT_EQ(testing::read_file(play / "config.toml"), engine_config_text(dir.path() / "retail"));
}
#endif

TEST_F(LaunchChecksTest, EmptyPathsInTheSettingsAreTakenAsTheyStand) {
    // Both set, both empty: present for the checks; the engine cannot start,
    // and config.toml names the empty folder.
    ASSERT_TRUE(content::write_launcher_settings(app.paths(), {fs::path(""), fs::path("")}));
    // An empty path counts as configured, so the error comes from the start and not from the
    // settings check.
    auto spawned = qelm_spawn(context, "[Settings]\n", "m.map", "", "");
    ASSERT_FALSE(spawned);
    EXPECT_TRUE(spawned.error().starts_with("cannot start qelm80z: ")) << spawned.error();
    auto played = qelm_play(context);
    ASSERT_FALSE(played);
    EXPECT_TRUE(played.error().starts_with("cannot start qelm80z: ")) << played.error();
    std::ifstream config(app.paths().data_dir / "play" / "config.toml");
    // A relative retail folder is made absolute before a launch, but an empty one stays empty and
    // does not turn into the current folder.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(config), {}), "[paths]\nra2_dir = \"\"\n");
    EXPECT_TRUE(work_folders().empty());
}

}  // namespace
}  // namespace qelm::engine
