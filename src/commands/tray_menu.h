// The tray icon's menu and what its choices and clicks do. The page keeps the
// menu's texts current; until it has reported ready the tray acts on its own,
// from then on the choices that concern the page are sent to it as
// `qelm://tray` events.
#pragma once

#include <string_view>
#include <vector>

#include "ipc/command_context.h"
#include "ipc/tray_labels.h"
#include "shell/app.h"

namespace qelm::ipc {

// "QELM80Z" for the status line and the open item, no search item, "Quit".
TrayLabels default_tray_labels();

// The menu in order: status (disabled), separator, search (only when given),
// open, separator, quit. No item has a shortcut.
std::vector<shell::TrayItem> build_tray_menu(const TrayLabels& labels);

// Replaces the menu of the tray icon `main`; null when there is none.
CommandResult qelm_set_tray(CommandContext& context, TrayLabels labels);

// A menu choice, by item id.
void handle_tray_menu_event(shell::App& app, const PageReady& page_ready, std::string_view id);

// A released left click shows the window; every other icon event is ignored.
void handle_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event);

// The tray icon `main`: the tooltip "QELM80Z", the default menu, and the
// handlers of the tray's choices and clicks.
shell::TraySpec main_tray_spec(shell::App& app, const PageReady& page_ready);

}  // namespace qelm::ipc
