// The launcher's command table as the page relies on it: every name in its
// place, how each command runs, and the keys and kinds of its arguments in
// the order they are read.
#include <gtest/gtest.h>

#include <algorithm>

#include "ipc/dispatcher.h"
#include "support/dispatch.h"
#include "support/fake_app.h"

namespace qelm::ipc {
namespace {

// The test's own names for argument types. They select the sample values in accepted and refused,
// so a new kind needs a case in both.
enum class Kind { string, bytes, unsigned_integer, boolean, optional_boolean, tray_labels };

struct Key {
    const char* name;
    Kind kind;
};

// The order of keys is part of the contract: with several bad arguments, the first one read is the
// one the page hears about.
struct Row {
    const char* name;
    Mode mode;
    std::vector<Key> keys;
};

constexpr Kind S = Kind::string, B = Kind::bytes;

// Written out by hand and not derived from command_table(), so that a change there shows up as a
// difference here. Adding, moving or renaming a command needs the same edit in this list. The rows
// are built on the first call and shared from then on.
const std::vector<Row>& contract() {
    static const std::vector<Row> rows = {
        {"qelm_status", Mode::sync, {}},
        {"qelm_set_retail", Mode::sync, {{"path", S}}},
        {"qelm_detect_retail", Mode::async_pool, {}},
        {"qelm_engine_log", Mode::sync, {{"lines", Kind::unsigned_integer}}},
        {"qelm_open_logs", Mode::sync, {}},
        {"qelm_open_url", Mode::sync, {{"url", S}}},
        {"qelm_read_dropped_map", Mode::sync, {{"path", S}}},
        {"qelm_page_ready", Mode::sync, {}},
        {"qelm_show", Mode::sync, {}},
        {"qelm_hide", Mode::sync, {}},
        {"qelm_minimize", Mode::sync, {}},
        {"qelm_toggle_maximize", Mode::sync, {}},
        {"qelm_attention", Mode::sync, {{"urgent", Kind::boolean}}},
        {"qelm_notify", Mode::sync, {{"title", S}, {"body", S}}},
        {"qelm_set_tray", Mode::sync, {{"labels", Kind::tray_labels}}},
        {"qelm_quit", Mode::sync, {}},
        {"qelm_autostart", Mode::sync, {{"enabled", Kind::optional_boolean}}},
        {"qelm_update_fetch", Mode::async_pool, {}},
        {"qelm_update_install", Mode::sync, {}},
        {"qelm_build_identity", Mode::sync, {}},
        {"qelm_has_map", Mode::sync, {{"sha256", S}}},
        {"qelm_install_map", Mode::sync, {{"sha256", S}, {"bytes", B}}},
        {"qelm_read_map", Mode::sync, {{"sha256", S}}},
        {"qelm_spawn", Mode::sync, {{"spawnIni", S}, {"scenario", S}, {"mapSha256", S}, {"gameId", S}}},
        {"qelm_play", Mode::sync, {}},
        {"qelm_read_settings", Mode::sync, {}},
        {"qelm_write_settings", Mode::sync, {{"bytes", B}}},
        {"qelm_play_replay", Mode::sync, {{"mapSha256", S}, {"data", B}}},
        {"qelm_kill", Mode::sync, {}},
        {"qelm_save_file", Mode::async, {{"name", S}, {"bytes", B}}},
        {"qelm_configure", Mode::async, {{"kind", S}}},
        {"qelm_probe", Mode::async_pool, {}},
        {"qelm_read_replay", Mode::async_pool, {{"gameId", S}}},
    };
    return rows;
}

// A value every decoder of the kind accepts.
Json accepted(Kind kind) {
    // These values only have to get past decoding, so empty ones are enough. The tray labels leave
    // out search, which is optional.
    switch (kind) {
        case Kind::string: return "";
        case Kind::bytes: return Json::array();
        case Kind::unsigned_integer: return 0;
        case Kind::boolean: return false;
        case Kind::optional_boolean: return nullptr;
        case Kind::tray_labels: return Json{{"status", "s"}, {"open", "o"}, {"quit", "q"}};
    }
    return nullptr;
}

// A value the kind refuses, and how the refusal names what was expected.
std::pair<Json, std::string> refused(Kind kind) {
    // A string is refused with a number, since "x" would be valid there; the other kinds all
    // refuse "x". The texts must match to the letter because the whole error is compared. Both
    // boolean kinds share one text: an optional boolean lets null through, but not a string.
    switch (kind) {
        case Kind::string: return {7, "invalid type: integer `7`, expected a string"};
        case Kind::bytes: return {"x", "invalid type: a string, expected a sequence"};
        case Kind::unsigned_integer: return {"x", "invalid type: a string, expected u64"};
        case Kind::boolean:
        case Kind::optional_boolean: return {"x", "invalid type: a string, expected a boolean"};
        case Kind::tray_labels: return {"x", "invalid type: a string, expected struct TrayLabels"};
    }
    return {nullptr, ""};
}

TEST(CommandTable, NamesAndModesInTheirOrder) {
    std::span<const CommandRow> table = command_table();
    // Stops the test when the sizes differ, because the loop uses the table's index on contract()
    // as well.
    ASSERT_EQ(table.size(), contract().size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].name, contract()[i].name) << "row " << i + 1;
        EXPECT_EQ(table[i].mode, contract()[i].mode) << contract()[i].name;
    }
    auto synchronous = std::count_if(table.begin(), table.end(), [](const CommandRow& row) { return row.mode == Mode::sync; });
    // Of the 33 rows four run as async_pool and two as async, which leaves 27. Changing a
    // command's mode means changing this number too.
    EXPECT_EQ(synchronous, 27);
}

// Each key is read in its turn and by its kind: with the keys before it
// given and itself of the wrong type, the rejection names it and its kind,
// and the body never runs.
TEST(CommandTable, ArgumentKeysAndKindsInTheOrderTheyAreRead) {
    ::qelm::testing::TempDir dir;
    ::qelm::testing::FakeApp app{dir.path()};
    // One app, state and dispatcher serve all the calls. That works because each call should be
    // refused while its arguments are decoded, before a command could change anything.
    ManagedState state;
    Runtime runtime;
    Dispatcher dispatcher{CommandContext{app, state, runtime}, ipc::command_table()};
    for (const Row& row : contract()) {
        // Commands without keys make no call here; their names and modes are checked in the test
        // above.
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            Json args = Json::object();
            // For qelm_spawn at i = 2 the arguments are spawnIni "", scenario "" and mapSha256 7,
            // with gameId left out. If gameId were read before mapSha256, the error would be about
            // the missing gameId and the comparison below would fail.
            for (std::size_t before = 0; before < i; ++before) args[row.keys[before].name] = accepted(row.keys[before].kind);
            auto [value, detail] = refused(row.keys[i].kind);
            args[row.keys[i].name] = value;
            SCOPED_TRACE(std::string(row.name) + " " + args.dump());
            CommandResult answer = ::qelm::testing::call_command(dispatcher, row.name, args);
            // A call that is accepted ends the whole test at this point, and the trace names the
            // command and arguments that got through.
            ASSERT_FALSE(answer.ok());
            EXPECT_EQ(answer.error(), argument_error_text(row.name, row.keys[i].name, detail));
        }
    }
}

}  // namespace
}  // namespace qelm::ipc
