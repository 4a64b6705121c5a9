// The start-up cleanup of working folders that earlier runs left in the
// temporary-files folder (a launcher that quit or crashed during a run).
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace qelm::engine {

// Removes each folder whose name begins with `qelm80z-spawn-` or
// `qelm80z-replay-` (exact case), except anything that is a link, a folder
// that is not the user's, one changed since the launcher started (a run of
// this launcher may own it), and the working folder of a running process (an
// engine still running from before). Errors are ignored. The set-up hook runs
// it once on a thread of its own.
void clean_temp_work_folders(const std::filesystem::path& temp_dir,
                             std::chrono::system_clock::time_point launcher_started);

}  // namespace qelm::engine
