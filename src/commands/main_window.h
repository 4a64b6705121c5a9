// The main window as the page and the shell's callbacks drive it: bringing it
// to the front, the window buttons of the page's own title bar, and what a
// close request from the desktop does.
#pragma once

#include "ipc/command_context.h"

namespace qelm::ipc {

// Shows, unminimizes and focuses the window `main`; a missing window does
// nothing, and each step runs whatever the one before did.
void show_main_window(shell::App& app);

// The shell's close-request handler for the window `main`. Answers true when
// the close must be prevented: once the page has reported ready, it decides,
// and gets `qelm://close-requested` (payload null) for each request.
bool handle_close_request(shell::App& app, const PageReady& page_ready);

// A second launch of the launcher only brings this one's window to the front;
// its arguments and working folder are not used.
void handle_second_instance(shell::App& app);

// Whether a tray host shows the launcher's tray icon `main`.
bool tray_hosted(shell::App& app);

CommandResult qelm_show(CommandContext& context);
CommandResult qelm_hide(CommandContext& context);
CommandResult qelm_minimize(CommandContext& context);
CommandResult qelm_toggle_maximize(CommandContext& context);

}  // namespace qelm::ipc
