// The launcher's start-up sequence over the desktop shell.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "base/managed_state.h"
#include "base/result.h"
#include "ipc/command_row.h"
#include "shell/host.h"

namespace qelm::launcher {

// Assembles the application with the commands the page may invoke and runs
// it. Returns only when the event loop ends without an exit request; every
// start-up failure ends the process here with exit code 101.
void run_launcher(const std::vector<std::string>& arguments, std::span<const ipc::CommandRow> commands);

// The set-up hook: the tray icon, the cleanup thread, then --hidden.
// `started`: when the launcher started (folders changed since then are left
// to the runs that own them).
Status setup_launcher(shell::Host& shell, const std::vector<std::string>& arguments,
                      const PageReady& page_ready, std::chrono::system_clock::time_point started);

}  // namespace qelm::launcher
