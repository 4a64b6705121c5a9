/*
 * Binds each command name that the page can call to a run mode and a body. A row's descriptors
 * stand in the order of the body's parameters after the context, and the text in each one is the
 * key under which the page passes that argument. The mode goes with what the body returns:
 * qelm_update_fetch yields a PooledResult and runs as async_pool, qelm_save_file yields a
 * DeferredResult and runs as async, and the window commands return a plain CommandResult and run
 * as sync.
 */
#include "commands/command_table.h"

#include <vector>

#include "commands/attention.h"
#include "commands/autostart.h"
#include "commands/main_window.h"
#include "commands/open_url.h"
#include "commands/page_ready.h"
#include "commands/save_file.h"
#include "commands/tray_menu.h"
#include "commands/update_commands.h"
#include "content/content_commands.h"
#include "content/map_store.h"
#include "content/status.h"
#include "engine/build_identity.h"
#include "engine/engine_log.h"
#include "engine/launches.h"
#include "engine/probe.h"
#include "engine/replay_store.h"
#include "engine/supervision.h"

namespace qelm::ipc {

// The rows are built on the first call and shared by later ones; the language makes that first
// construction thread-safe. The returned span only points into the static vector, so it must not
// be used once static objects are being destroyed at exit.
std::span<const CommandRow> command_table() {
    // The keys are a contract with the page: renaming a C++ parameter changes nothing, while
    // changing a key such as "spawnIni" needs the same change in the page. Descriptors of one type
    // can trade places without a type error: with "title" and "body" swapped in the qelm_notify
    // row, the page's body text would arrive as the notification's title.
    static const std::vector<CommandRow> rows = {
        {"qelm_status", Mode::sync, bind_body(content::qelm_status)},
        {"qelm_set_retail", Mode::sync, bind_body(content::qelm_set_retail, StringArg{"path"})},
        {"qelm_detect_retail", Mode::async_pool, bind_body(content::qelm_detect_retail)},
        {"qelm_engine_log", Mode::sync, bind_body(engine::qelm_engine_log, UnsignedArg{"lines"})},
        {"qelm_open_logs", Mode::sync, bind_body(engine::qelm_open_logs)},
        {"qelm_open_url", Mode::sync, bind_body(qelm_open_url, StringArg{"url"})},
        {"qelm_read_dropped_map", Mode::sync, bind_body(content::qelm_read_dropped_map, StringArg{"path"})},
        {"qelm_page_ready", Mode::sync, bind_body(qelm_page_ready)},
        {"qelm_show", Mode::sync, bind_body(qelm_show)},
        {"qelm_hide", Mode::sync, bind_body(qelm_hide)},
        {"qelm_minimize", Mode::sync, bind_body(qelm_minimize)},
        {"qelm_toggle_maximize", Mode::sync, bind_body(qelm_toggle_maximize)},
        {"qelm_attention", Mode::sync, bind_body(qelm_attention, BoolArg{"urgent"})},
        {"qelm_notify", Mode::sync,
         bind_body(qelm_notify, StringArg{"title"}, StringArg{"body"})},
        {"qelm_set_tray", Mode::sync, bind_body(qelm_set_tray, TrayLabelsArg{"labels"})},
        {"qelm_quit", Mode::sync, bind_body(engine::qelm_quit)},
        {"qelm_autostart", Mode::sync, bind_body(qelm_autostart, OptionalBoolArg{"enabled"})},
        {"qelm_update_fetch", Mode::async_pool, bind_body(qelm_update_fetch)},
        {"qelm_update_install", Mode::sync, bind_body(qelm_update_install)},
        {"qelm_build_identity", Mode::sync, bind_body(engine::qelm_build_identity)},
        {"qelm_has_map", Mode::sync, bind_body(content::qelm_has_map, StringArg{"sha256"})},
        {"qelm_install_map", Mode::sync,
         bind_body(content::qelm_install_map, StringArg{"sha256"}, BytesArg{"bytes"})},
        {"qelm_read_map", Mode::sync, bind_body(content::qelm_read_map, StringArg{"sha256"})},
        {"qelm_spawn", Mode::sync,
         bind_body(engine::qelm_spawn, StringArg{"spawnIni"}, StringArg{"scenario"}, StringArg{"mapSha256"},
                   StringArg{"gameId"})},
        {"qelm_play", Mode::sync, bind_body(engine::qelm_play)},
        {"qelm_read_settings", Mode::sync, bind_body(content::qelm_read_settings)},
        {"qelm_write_settings", Mode::sync, bind_body(content::qelm_write_settings, BytesArg{"bytes"})},
        {"qelm_play_replay", Mode::sync,
         bind_body(engine::qelm_play_replay, StringArg{"mapSha256"}, BytesArg{"data"})},
        {"qelm_kill", Mode::sync, bind_body(engine::qelm_kill)},
        {"qelm_save_file", Mode::async,
         bind_body(qelm_save_file, StringArg{"name"}, BytesArg{"bytes"})},
        {"qelm_configure", Mode::async, bind_body(content::qelm_configure, StringArg{"kind"})},
        {"qelm_probe", Mode::async_pool, bind_body(engine::qelm_probe)},
        {"qelm_read_replay", Mode::async_pool, bind_body(engine::qelm_read_replay, StringArg{"gameId"})},
    };
    return rows;
}

}  // namespace qelm::ipc
