/*
 * Walks the temporary-files folder once and deletes leftover run folders, testing the name first,
 * then the file-system facts, and the list of running processes last.
 */
#include "engine/temp_cleanup.h"

#include <algorithm>

#include "engine/work_folder.h"
#include "platform/path_text.h"
#include "platform/process.h"

namespace qelm::engine {

void clean_temp_work_folders(const std::filesystem::path& temp_dir,
                             std::chrono::system_clock::time_point launcher_started) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(temp_dir, error);
    if (error) return;
    // Change times are in the file clock, so the launcher's start is converted once to be
    // comparable with them.
    const auto started = fs::file_time_type::clock::from_sys(launcher_started);
    std::vector<fs::path> in_use;
    bool in_use_known = false;
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return;
        const std::string name = platform::path_display_text(it->path().filename());
        if (!name.starts_with(spawn_folder_prefix) && !name.starts_with(replay_folder_prefix)) continue;
        auto facts = platform::entry_facts(it->path());
        if (!facts || facts->is_link || !facts->is_folder || !facts->owned_by_user) continue;
        if (facts->last_change >= started) continue;
        // The process list is fetched at most once, and only when a folder has passed the earlier
        // tests. The flag is separate because an empty list is also a valid result.
        if (!in_use_known) {
            in_use = platform::working_folders_of_own_processes();
            in_use_known = true;
        }
        if (!in_use.empty()) {
            // The system names a working folder by its real path; the temporary
            // folder may be reached through a link or a path with dots in it.
            std::error_code unresolved;
            const fs::path real = fs::canonical(it->path(), unresolved);
            // A folder whose real path cannot be resolved is kept, as it cannot be compared with
            // the folders in use.
            if (unresolved || std::find(in_use.begin(), in_use.end(), real) != in_use.end()) continue;
        }
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

}  // namespace qelm::engine
