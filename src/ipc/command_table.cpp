/*
 * Ties each command name the page may send to its run mode and to a body wrapped by bind_body.
 * Dispatcher::dispatch walks the rows from the front and stops at the first exact match, so a
 * repeated name would leave the later row unreachable. The argument kinds stand in the body's
 * parameter order, and the string in each is the key it is decoded by.
 */
#include "ipc/command_table.h"

#include <vector>

#include "ipc/commands/attention.h"
#include "ipc/commands/autostart.h"
#include "ipc/commands/main_window.h"
#include "ipc/commands/open_url.h"
#include "ipc/commands/save_file.h"
#include "ipc/commands/tray_menu.h"
#include "ipc/commands/update_commands.h"
#include "ipc/page_ready.h"

namespace qelm::ipc {

std::span<const CommandRow> command_table() {
    // Built on the first call and kept until exit, because the span refers to this vector's
    // storage and tasks on worker threads hold pointers to its rows.
    static const std::vector<CommandRow> rows = {
        {"qelm_open_url", Mode::sync, bind_body(qelm_open_url, StringArg{"url"})},
        {"qelm_page_ready", Mode::sync, bind_body(qelm_page_ready)},
        {"qelm_show", Mode::sync, bind_body(qelm_show)},
        {"qelm_hide", Mode::sync, bind_body(qelm_hide)},
        {"qelm_minimize", Mode::sync, bind_body(qelm_minimize)},
        {"qelm_toggle_maximize", Mode::sync, bind_body(qelm_toggle_maximize)},
        {"qelm_attention", Mode::sync, bind_body(qelm_attention, BoolArg{"urgent"})},
        {"qelm_notify", Mode::sync,
         bind_body(qelm_notify, StringArg{"title"}, StringArg{"body"})},
        {"qelm_set_tray", Mode::sync, bind_body(qelm_set_tray, TrayLabelsArg{"labels"})},
        {"qelm_autostart", Mode::sync, bind_body(qelm_autostart, OptionalBoolArg{"enabled"})},
        {"qelm_update_fetch", Mode::async, bind_body(qelm_update_fetch)},
        {"qelm_update_install", Mode::sync, bind_body(qelm_update_install)},
        {"qelm_save_file", Mode::async,
         bind_body(qelm_save_file, StringArg{"name"}, BytesArg{"bytes"})},
    };
    return rows;
}

}  // namespace qelm::ipc
