// Start-up steps whose bodies other parts of the launcher provide. Until
// they arrive these do nothing; each is replaced by the real one.
#pragma once

#include "ipc/result.h"
#include "platform/app_paths.h"
#include "shell/gtk/gtk_shell.h"

namespace qelm::launcher::pending {

// The tray icon and its menu.
inline Status create_tray(shell::gtk::GtkShell&) { return {}; }

// Removes the work folders that earlier engine runs left behind.
inline void clean_temp_work_folders(const platform::AppPaths&) {}

}  // namespace qelm::launcher::pending
