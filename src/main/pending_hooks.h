// A start-up step whose body another part of the launcher provides. Until it
// arrives it does nothing; it is replaced by the real one.
#pragma once

#include "ipc/result.h"
#include "shell/gtk/gtk_shell.h"

namespace qelm::launcher::pending {

// The tray icon and its menu.
inline Status create_tray(shell::gtk::GtkShell&) { return {}; }

}  // namespace qelm::launcher::pending
