// Start-up steps whose bodies other parts of the launcher provide. Until
// they arrive these do nothing; each is replaced by the real one.
#pragma once

#include <chrono>

#include "engine/temp_cleanup.h"
#include "ipc/result.h"
#include "platform/app_paths.h"
#include "shell/gtk/gtk_shell.h"

namespace qelm::launcher::pending {

// When this launcher started: set before main runs, so work folders made
// after it belong to this launcher's own runs.
inline const std::chrono::system_clock::time_point launcher_started = std::chrono::system_clock::now();

// Removes the work folders that earlier engine runs left behind.
inline void clean_temp_work_folders(const platform::AppPaths& paths) {
    engine::clean_temp_work_folders(paths.temp_dir, launcher_started);
}

}  // namespace qelm::launcher::pending
