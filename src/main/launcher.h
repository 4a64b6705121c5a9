// The launcher's start-up sequence over the GTK shell.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "ipc/managed_state.h"
#include "ipc/result.h"

namespace qelm::shell::gtk {
class GtkShell;
}

namespace qelm::launcher {

// Assembles the application and runs it. Returns only when the event loop
// ends without an exit request; every start-up failure ends the process
// here with exit code 101.
void run_launcher(const std::vector<std::string>& arguments);

// The set-up hook: the tray icon, the cleanup thread, then --hidden.
// `started`: when the launcher started (folders changed since then are left
// to the runs that own them).
Status setup_launcher(shell::gtk::GtkShell& shell, const std::vector<std::string>& arguments,
                      const PageReady& page_ready, std::chrono::system_clock::time_point started);

}  // namespace qelm::launcher
