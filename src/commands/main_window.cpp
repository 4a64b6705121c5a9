/*
 * Looks up the window and the tray icon by the name "main" on each call, so no pointer to them is
 * kept between calls. When the window is missing, the window commands do nothing and still answer
 * null. A close request depends on the flag that qelm_page_ready sets and page_process_gone
 * clears.
 */
#include "commands/main_window.h"
#include "shell/app.h"

namespace qelm::ipc {

void show_main_window(shell::App& app) {
    shell::Window* window = app.window("main");
    if (!window) return;
    window->show();
    window->unminimize();
    window->set_focus();
}

bool handle_close_request(shell::App& app, const PageReady& page_ready) {
    // False lets the close go ahead, since a page that has not reported ready would leave the
    // request unanswered.
    if (!page_ready.ready.load()) return false;
    (void)app.emit("qelm://close-requested", Json(nullptr));
    return true;
}

void handle_second_instance(shell::App& app) { show_main_window(app); }

CommandResult qelm_show(CommandContext& context) {
    show_main_window(context.app);
    return Json(nullptr);
}

// Without a tray host to bring it back from, a hidden window would be lost to
// the user: it is minimized instead.
CommandResult qelm_hide(CommandContext& context) {
    shell::Window* window = context.app.window("main");
    if (!window) return Json(nullptr);
    if (tray_hosted(context.app)) window->hide();
    else window->minimize();
    return Json(nullptr);
}

bool tray_hosted(shell::App& app) {
    const shell::TrayIcon* tray = app.tray("main");
    // An icon that exists without a host counts as no tray, which makes qelm_hide minimize.
    return tray && tray->hosted();
}

CommandResult qelm_minimize(CommandContext& context) {
    if (shell::Window* window = context.app.window("main")) window->minimize();
    return Json(nullptr);
}

CommandResult qelm_toggle_maximize(CommandContext& context) {
    shell::Window* window = context.app.window("main");
    if (!window) return Json(nullptr);
    if (window->is_maximized()) window->unmaximize();
    else window->maximize();
    return Json(nullptr);
}

}  // namespace qelm::ipc
