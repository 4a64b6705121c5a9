#pragma once

#include <memory>

#include "ipc/managed_state.h"
#include "ipc/result.h"
#include "shell/app.h"

namespace qelm::shell::gtk {

// The tray icon `main` of the set-up hook: the application icon, the tooltip
// "QELM80Z", the default menu, and the handlers of the tray's choices and
// clicks. The application keeps the icon until the process ends.
Result<std::unique_ptr<TrayIcon>> create_tray(App& app, const PageReady& page_ready);

}  // namespace qelm::shell::gtk
