// Whole engine runs against the stand-in engine: what the launcher writes,
// what it starts, what the page hears and what stays behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <fstream>

#include "content/launcher_settings.h"
#include "content/map_store.h"
#include "engine/engine_log.h"
#include "engine/gzip.h"
#include "engine/launches.h"
#include "engine/replay_store.h"
#include "engine/run_threads.h"
#include "engine/supervision.h"
#include "support/command_fixture.h"
#include "support/digests.h"
#include "support/dispatch.h"
#include "support/fake_app.h"
#include "support/files.h"

namespace qelm::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::abc_digest;

using testing::read_file;

struct EngineRunsTest : testing::CommandFixture {
    // Both initialisers read dir, which belongs to the base fixture and so exists before them.
    fs::path retail = dir.path() / "retail";
    fs::path record = dir.path() / "record.json";

    // The settings are in place before a test body starts. The assertion inside configure leaves
    // only configure itself, so the constructor goes on after a failed write.
    EngineRunsTest() {
        fs::create_directories(retail);
        std::ofstream(retail / "RA2MD.MIX") << "";
        configure(fs::path(QELM_SIM_ENGINE), retail);
    }
    // This body runs before the base fixture takes down the app and its folders, so no run thread
    // may outlive it. The kill's result is ignored because the run has usually ended by then.
    ~EngineRunsTest() override {
        (void)qelm_kill(context);
        EXPECT_TRUE(wait_for_run_threads(20s));
    }

    // The braces fill the settings by position: the executable comes first, the retail folder
    // second.
    void configure(const fs::path& engine, const fs::path& retail_folder) {
        ASSERT_TRUE(content::write_launcher_settings(app.paths(), {engine, retail_folder}));
    }
    // The steering section comes last, so callers pass bare lines such as "Exit=10\n" and they
    // land in it. The token in the relay section gives the redaction and file tests a secret to
    // look for.
    std::string spawn_ini(const std::string& steering, const std::string& scenario = "m.map") {
        return "[Settings]\nScenario=" + scenario + "\n\n[Relay]\nServiceUrl=https://relay\nToken=s3cret\n\n"
               "[QelmSim]\nRecord=" + record.string() + "\n" + steering;
    }
    void install_abc() { ASSERT_TRUE(content::qelm_install_map(context, abc_digest, Bytes{'a', 'b', 'c'})); }

    // The count is the total of exits since the test began, not of new ones: a second run must ask
    // for 2, or the first run's event would satisfy the wait at once. The code returned is that of
    // the latest exit; -100 means that none came.
    int wait_exit(std::size_t count = 1) {
        EXPECT_TRUE(app.wait_for_event("qelm://exit", count, 20s));
        int code = -100;
        for (const auto& event : app.events())
            if (event.name == "qelm://exit") code = event.payload.get<int>();
        return code;
    }
    // Lines of standard output and standard error are mixed here, in the order in which their
    // events arrived.
    std::vector<std::string> status_lines() const {
        std::vector<std::string> lines;
        for (const auto& event : app.events())
            if (event.name == "qelm://status") lines.push_back(event.payload.get<std::string>());
        return lines;
    }
    // The whole list is searched on each pass, so a line that arrived before the call counts too.
    // A timeout gives false and leaves the failure to the caller.
    bool wait_for_status(const std::string& line) {
        for (int i = 0; i < 800; ++i) {  // 20 s, as long as the other waits
            auto lines = status_lines();
            if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }
    // Each run replaces the record. Call this only after an event that shows the engine has
    // written it, because parsing incomplete text throws.
    Json recorded() const { return Json::parse(read_file(record)); }
    // The prefix covers the folders of spawns and of replay runs alike.
    std::vector<fs::path> spawn_folders() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(app.paths().temp_dir))
            if (entry.path().filename().string().starts_with("qelm80z-")) found.push_back(entry.path());
        return found;
    }
};

TEST_F(EngineRunsTest, SpawnWritesTheRunsFilesAndCommandLine) {
    install_abc();
    ::setenv("APPDIR", "/app", 1);
    ::setenv("APPIMAGE", "/app.AppImage", 1);
    // The launcher's own environment now holds both variables; the record must show that the
    // engine did not inherit them.
    std::string ini = spawn_ini("Exit=10\n");
    auto started = qelm_spawn(context, ini, "m.map", abc_digest, "");
    ::unsetenv("APPDIR");
    ::unsetenv("APPIMAGE");
    // The variables are unset before this check because a failed assertion leaves the test at once
    // and would let them leak into later tests of the same process.
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(wait_exit(), 10);

    Json seen = recorded();
    EXPECT_EQ(seen["arguments"], Json::array({"-SPAWN"}));
    fs::path cwd = seen["cwd"].get<std::string>();
    EXPECT_EQ(cwd.parent_path(), app.paths().temp_dir);
    EXPECT_TRUE(cwd.filename().string().starts_with("qelm80z-spawn-"));
    // Six characters follow the 14 of the prefix, which gives 20 in all, and they keep the folders
    // of separate runs apart.
    EXPECT_EQ(cwd.filename().string().size(), std::string("qelm80z-spawn-").size() + 6);
    // The folder is open to its owner only, and the files below are readable by the owner only,
    // since spawn.ini carries the relay token. Both modes are octal: 0700 is recorded as the
    // number 448.
    EXPECT_EQ(seen["cwd_mode"], 0700);
    const Json& files = seen["files"];
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files["spawn.ini"]["text"], ini);
    EXPECT_EQ(files["m.map"]["text"], "abc");
    // The expected text comes from the same function the launcher uses, so this checks that the
    // right folder was passed; the exact format is pinned by the EngineConfig test.
    EXPECT_EQ(files["config.toml"]["text"], engine_config_text(retail));
    for (const char* name : {"spawn.ini", "m.map", "config.toml"}) EXPECT_EQ(files[name]["mode"], 0600) << name;
    EXPECT_EQ(seen["appdir"], false);
    EXPECT_EQ(seen["appimage"], false);

    // The folder is removed after the exit event, so checking without this wait would race with
    // the run's thread.
    ASSERT_TRUE(wait_for_run_threads(10s));
    EXPECT_FALSE(fs::exists(cwd));

    // Without a map: only the spawn description and the engine's settings.
    ASSERT_TRUE(qelm_spawn(context, spawn_ini("Exit=0\n"), "m.map", "", ""));
    EXPECT_EQ(wait_exit(2), 0);
    Json mapless = recorded()["files"];
    std::vector<std::string> names;
    for (const auto& [name, facts] : mapless.items()) names.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"config.toml", "spawn.ini"}));
}

// The page receives the token line unchanged, while the log gets a fixed text in its place.
TEST_F(EngineRunsTest, StatusLinesArriveInOrderAndTheLogIsRedacted) {
    ASSERT_TRUE(qelm_spawn(context, spawn_ini("Exit=0\n"), "m.map", "", ""));
    EXPECT_EQ(wait_exit(), 0);
    ASSERT_TRUE(wait_for_run_threads(10s));
    std::vector<std::string> expected = {"qelm80z stand-in: spawn", "config read", "map m.map missing",
                                         "connecting to relay", "relay Token=s3cret", "waiting for players",
                                         "loading map", "game running"};
    std::vector<std::string> lines = status_lines();
    std::vector<std::string> stdout_lines;
    // The two streams are read independently, so the warning may land anywhere among the other
    // lines. Taking it out leaves standard output, whose own order is fixed.
    for (const auto& line : lines)
        if (!line.starts_with("warning:")) stdout_lines.push_back(line);
    EXPECT_EQ(stdout_lines, expected);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "warning: stand-in engine draws nothing"), lines.end());

    std::string log = read_file(app.paths().log_dir / "engine.log");
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_NE(log.find("[removed: this line may hold a credential]\n"), std::string::npos);
    EXPECT_NE(log.find("warning: stand-in engine draws nothing\n"), std::string::npos);
    auto tail = qelm_engine_log(context, 12);
    ASSERT_TRUE(tail);
    std::string text = tail->get<std::string>();
    // The log holds nine lines, eight from standard output and one warning. The tail has no final
    // line feed, so nine lines give eight separators, and asking for 12 adds nothing.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
}

// The page reads the log's tail as soon as the exit arrives: by then both
// streams are drained, their lines logged and their status events sent.
TEST_F(EngineRunsTest, TheExitComesAfterBothStreamsAreLoggedAndRelayed) {
    // The order under test depends on thread timing, so several runs give a late line more chances
    // to show.
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(qelm_spawn(context, spawn_ini("Exit=3\n"), "m.map", "", ""));
        EXPECT_EQ(wait_exit(run + 1), 3);
        // The log is read straight after the exit event. Waiting for the run threads first would
        // hide lines that were written too late.
        std::string log = read_file(app.paths().log_dir / "engine.log");
        EXPECT_NE(log.find("warning: stand-in engine draws nothing\n"), std::string::npos) << log;
        EXPECT_NE(log.find("game running\n"), std::string::npos) << log;
        auto events = app.events();
        std::size_t exits = 0;
        // Events of earlier runs are still in the list. In the second pass (run 1) the first run's
        // lines are seen with 0 exits and the second run's with 1; only a line seen after the
        // second exit fails.
        for (const auto& event : events) {
            if (event.name == "qelm://exit") ++exits;
            if (event.name == "qelm://status" && exits == static_cast<std::size_t>(run + 1))
                ADD_FAILURE() << "a status line after the exit: " << event.payload;
        }
        ASSERT_TRUE(wait_for_run_threads(10s));
    }
}

TEST_F(EngineRunsTest, KillEndsTheRunWithOneAndRemovesTheFolderAfterTheEvent) {
    ASSERT_TRUE(qelm_spawn(context, spawn_ini("Hang=yes\n"), "m.map", "", ""));
    // This line shows that the engine is up and its record is written, so the kill hits a running
    // process and the working folder can be read from the record.
    ASSERT_TRUE(wait_for_status("running until stopped"));
    fs::path cwd = recorded()["cwd"].get<std::string>();
    EXPECT_TRUE(fs::exists(cwd));
    ASSERT_TRUE(qelm_kill(context));
    // The page hears code 1 for a stopped run.
    EXPECT_EQ(wait_exit(), 1);
    ASSERT_TRUE(wait_for_run_threads(10s));
    EXPECT_FALSE(fs::exists(cwd));
    // The child is shared with the run's thread, so it is read under the mutex. It must be empty
    // again once the run is over.
    std::lock_guard lock(state.running.mutex);
    EXPECT_FALSE(state.running.child);
}

TEST_F(EngineRunsTest, ASecondLaunchIsRefusedWhileTheEngineRuns) {
    ASSERT_TRUE(qelm_spawn(context, spawn_ini("Hang=yes\n"), "m.map", "", ""));
    ASSERT_TRUE(wait_for_status("running until stopped"));
    // A refused launch must neither rotate the log nor write to it, as the first engine is still
    // using it; this copy is compared at the end.
    std::string log_before = read_file(app.paths().log_dir / "engine.log");
    auto second = qelm_spawn(context, spawn_ini(""), "m.map", "", "");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "qelm80z is already running");
    fs::path play_config = app.paths().data_dir / "play" / "config.toml";
    fs::create_directories(play_config.parent_path());
    // The old text tells a rewritten file from one left alone: the play command writes its
    // settings before it finds the engine busy.
    std::ofstream(play_config) << "stale";
    EXPECT_EQ(qelm_play(context).error(), "qelm80z is already running");
    EXPECT_EQ(read_file(play_config), engine_config_text(retail));  // rewritten, and it stays
    // The one folder left is that of the running engine; the refused spawn leaves none behind.
    EXPECT_EQ(spawn_folders().size(), 1u);
    EXPECT_EQ(read_file(app.paths().log_dir / "engine.log"), log_before);
    ASSERT_TRUE(qelm_kill(context));
    EXPECT_EQ(wait_exit(), 1);
}

TEST_F(EngineRunsTest, AMissingProgramCannotStart) {
    configure(dir.path() / "no-engine-here", retail);
    auto result = qelm_spawn(context, spawn_ini(""), "m.map", "", "");
    ASSERT_FALSE(result);
    // The ending is the system's own text for a missing file.
    EXPECT_EQ(result.error(), "cannot start qelm80z: No such file or directory");
    EXPECT_TRUE(spawn_folders().empty());
    // A failed start must not leave a child behind, or later launches would be refused as already
    // running.
    std::lock_guard lock(state.running.mutex);
    EXPECT_FALSE(state.running.child);
}

TEST_F(EngineRunsTest, TheEngineBesideTheLauncherWinsOverTheSettings) {
    fs::create_directories(app.paths().executable->parent_path());
    fs::create_symlink(QELM_SIM_ENGINE, app.paths().executable->parent_path() / "qelm80z");
    // The configured path leads nowhere, so an exit code of 0 is possible only if the link beside
    // the launcher was started.
    configure(dir.path() / "configured-engine-that-does-not-exist", retail);
    ASSERT_TRUE(qelm_spawn(context, spawn_ini(""), "m.map", "", ""));
    EXPECT_EQ(wait_exit(), 0);
}

TEST_F(EngineRunsTest, RelativePathsAreMadeAbsoluteBeforeTheLaunch) {
    // The engine is started in a folder of its own, where a path relative to the launcher's
    // current folder would point somewhere else.
    fs::path engine = fs::relative(QELM_SIM_ENGINE, fs::current_path());
    fs::path relative_retail = fs::relative(retail, fs::current_path());
    ASSERT_TRUE(engine.is_relative());
    configure(engine, relative_retail);
    ASSERT_TRUE(qelm_spawn(context, spawn_ini(""), "m.map", "", ""));
    EXPECT_EQ(wait_exit(), 0);
    // fs::absolute keeps any ".." parts, so the expected text is built with the same call instead
    // of from the retail path itself.
    EXPECT_EQ(recorded()["files"]["config.toml"]["text"], engine_config_text(fs::absolute(relative_retail)));
}

TEST_F(EngineRunsTest, ExitCodesArePassedOn) {
    struct Case {
        std::string steering;
        int code;
    };
    // A crash is reported the way a shell does it, as 128 plus the signal number: signal 11 gives
    // 139.
    const Case cases[] = {{"Exit=0\n", 0}, {"Exit=11\n", 11}, {"Exit=13\n", 13}, {"Exit=crash\n", 128 + 11}};
    std::size_t runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steering);
        ASSERT_TRUE(qelm_spawn(context, spawn_ini(c.steering), "m.map", "", ""));
        EXPECT_EQ(wait_exit(++runs), c.code);
        ASSERT_TRUE(wait_for_run_threads(10s));
    }
}

// The local run gives the stand-in engine a result for the spawned games nothing steers (a
// campaign mission): a steering section, of the spawn description or the retail folder, still wins.
TEST_F(EngineRunsTest, AnUnsteeredSpawnEndsAsTheEnvironmentSays) {
    // This text has no steering section, hence no record either: these runs can be judged by their
    // exit code alone.
    const std::string campaign = "[Settings]\nIsSinglePlayer=Yes\nScenario=all01.map\n";
    ::setenv("QELM_SIM_EXIT", "10", 1);
    ASSERT_TRUE(qelm_spawn(context, campaign, "all01.map", "", ""));
    EXPECT_EQ(wait_exit(1), 10);
    ASSERT_TRUE(wait_for_run_threads(10s));
    // The environment still says 10 here, so 11 shows that the section in the spawn text wins.
    ASSERT_TRUE(qelm_spawn(context, spawn_ini("Exit=11\n"), "m.map", "", ""));
    EXPECT_EQ(wait_exit(2), 11);
    ASSERT_TRUE(wait_for_run_threads(10s));
    // The spawn text is again unsteered and the environment unchanged; 12 can come only from this
    // file.
    std::ofstream(retail / "sim-spawn.ini") << "[QelmSim]\nExit=12\n";
    ASSERT_TRUE(qelm_spawn(context, campaign, "all01.map", "", ""));
    EXPECT_EQ(wait_exit(3), 12);
    ASSERT_TRUE(wait_for_run_threads(10s));
    fs::remove(retail / "sim-spawn.ini");
    ::unsetenv("QELM_SIM_EXIT");
    // With both the file and the variable gone, the engine falls back to 0.
    ASSERT_TRUE(qelm_spawn(context, campaign, "all01.map", "", ""));
    EXPECT_EQ(wait_exit(4), 0);
}

TEST_F(EngineRunsTest, OutputThatIsNotUtf8StopsRelayingButNeverBlocksTheEngine) {
    // Far more output than a pipe holds after the broken line.
    ASSERT_TRUE(qelm_spawn(context, spawn_ini("NotUtf8=yes\nFloodBytes=4000000\nExit=12\n"), "m.map", "", ""));
    // If reading stopped at the broken line, the engine would block on a full pipe and this wait
    // would run out instead of returning 12.
    EXPECT_EQ(wait_exit(), 12);
    ASSERT_TRUE(wait_for_run_threads(10s));
    auto lines = status_lines();
    // Lines before the broken one still reach the page; those after it are read and dropped.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "game running"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "after the broken line"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "flood done"), lines.end());
}

TEST_F(EngineRunsTest, TheReplayIsKeptPrunedAndReadBack) {
    fs::path store = app.paths().data_dir / "replays";
    fs::create_directories(store);
    auto long_ago = fs::file_time_type::clock::now() - 1000h;
    // The names run from 00.json to 09.json and then from 010.json to 021.json, each an hour
    // younger than the one before, so 00.json is the oldest.
    for (int i = 0; i < 22; ++i) {
        fs::path old = store / ("0" + std::to_string(i) + ".json");
        std::ofstream(old) << "{}";
        fs::last_write_time(old, long_ago + std::chrono::hours(i));
    }
    ASSERT_TRUE(qelm_spawn(context, spawn_ini("ReplayBytes=100000\nExit=10\n"), "m.map", "", "ABCD-1234"));
    EXPECT_EQ(wait_exit(), 10);
    fs::path kept = store / "ABCD-1234.json";
    // There is no wait for the run threads here: the replay must be in the store, and the store
    // pruned, by the time the exit event arrives.
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_EQ(fs::file_size(kept), 100000u);
    // The new replay makes 23 files and 20 are kept, so the three oldest go, 00 to 02, and 03.json
    // is the first to stay.
    EXPECT_EQ(std::distance(fs::directory_iterator(store), fs::directory_iterator()), 20);
    EXPECT_FALSE(fs::exists(store / "00.json"));
    EXPECT_FALSE(fs::exists(store / "02.json"));
    EXPECT_TRUE(fs::exists(store / "03.json"));

    auto compressed = testing::finish_here(qelm_read_replay(context, "ABCD-1234"));
    ASSERT_TRUE(compressed);
    const Bytes& bytes = compressed->get_binary();
    // The gzip header is compared in full, so it cannot vary with the time or the machine.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10),
              (Bytes{0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF}));
    auto back = gunzip_first_member(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), read_file(kept));
}

TEST_F(EngineRunsTest, ARunWithoutAGameIdKeepsNoReplay) {
    ASSERT_TRUE(qelm_spawn(context, spawn_ini(""), "m.map", "", ""));
    EXPECT_EQ(wait_exit(), 0);
    // Waiting first makes sure that a replay stored late would be noticed. Even the store's folder
    // must not appear.
    ASSERT_TRUE(wait_for_run_threads(10s));
    EXPECT_FALSE(fs::exists(app.paths().data_dir / "replays"));
}

TEST_F(EngineRunsTest, AReplayRunGetsItsFilesAndArguments) {
    install_abc();
    // A replay run gets no spawn.ini, so the steering section travels behind the JSON in the
    // replay text itself.
    std::string replay = "{\"replay\":true}\n[QelmSim]\nRecord=" + record.string() + "\nExit=0\n";
    z_stream stream{};
    // Window bits of 31 are 15, the largest window, plus 16, which makes zlib write a gzip
    // wrapper.
    deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // The text is short, so 64 spare bytes cover the wrapper and a single deflate call finishes
    // the stream.
    Bytes data(replay.size() + 64);
    stream.next_in = reinterpret_cast<Bytef*>(replay.data());
    stream.avail_in = static_cast<uInt>(replay.size());
    stream.next_out = data.data();
    stream.avail_out = static_cast<uInt>(data.size());
    deflate(&stream, Z_FINISH);
    data.resize(stream.total_out);
    deflateEnd(&stream);
    data.push_back(0x42);  // bytes after the first member are ignored

    ASSERT_TRUE(qelm_play_replay(context, abc_digest, data));
    EXPECT_EQ(wait_exit(), 0);
    Json seen = recorded();
    fs::path cwd = seen["cwd"].get<std::string>();
    EXPECT_TRUE(cwd.filename().string().starts_with("qelm80z-replay-"));
    // The replay is named by its full path, and the retail folder is passed as an argument as well
    // as in config.toml.
    EXPECT_EQ(seen["arguments"], Json::array({"--replay", (cwd / "replay.json").string(), "--ra2-dir", retail.string()}));
    EXPECT_EQ(seen["files"]["replay.json"]["text"], replay);
    // The command takes a digest but no scenario name, so the map is written under this fixed
    // name.
    EXPECT_EQ(seen["files"]["spawnmap.ini"]["text"], "abc");
    EXPECT_EQ(seen["files"]["config.toml"]["text"], engine_config_text(retail));
    ASSERT_TRUE(wait_for_run_threads(10s));
    EXPECT_FALSE(fs::exists(cwd));
}

TEST_F(EngineRunsTest, PlayRunsTheMenusInThePlayFolder) {
    fs::path play = app.paths().data_dir / "play";
    fs::create_directories(play);
    // The play command takes no description, so the engine is steered by a file in the folder it
    // runs in.
    std::ofstream(play / "sim.ini") << "[QelmSim]\nRecord=" << record.string() << "\nExit=0\n";
    ASSERT_TRUE(qelm_play(context));
    EXPECT_EQ(wait_exit(), 0);
    Json seen = recorded();
    EXPECT_EQ(seen["arguments"], Json::array());
    EXPECT_EQ(fs::path(seen["cwd"].get<std::string>()), play);
    ASSERT_TRUE(wait_for_run_threads(10s));
    // Unlike a spawn's folder, the play folder outlives the run.
    EXPECT_TRUE(fs::exists(play / "config.toml"));
}

}  // namespace
}  // namespace qelm::engine
