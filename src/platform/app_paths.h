#pragma once

#include <filesystem>
#include <optional>

namespace qelm::platform {

// The per-user folders of the launcher and the places it looks for things.
// Folders are resolved, not created: whoever writes into one creates it.
struct AppPaths {
    std::filesystem::path config_dir;  // launcher.json
    std::filesystem::path data_dir;    // maps/, replays/
    std::filesystem::path log_dir;     // engine.log
    std::filesystem::path temp_dir;    // engine work folders
    std::optional<std::filesystem::path> executable;  // the launcher's own file
};

}  // namespace qelm::platform

#include <functional>
#include <string>
#include <string_view>

namespace qelm::platform {

// Reads an environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup process_environment();

// The folders under the XDG base directories: config and data under
// XDG_CONFIG_HOME and XDG_DATA_HOME (each falling back to its place in the
// home folder when unset or not absolute), the log folder `logs` inside the
// data folder, the temporary-files folder from TMPDIR or /tmp.
AppPaths xdg_app_paths(std::string_view identifier, const EnvLookup& env);

// The running system's folders for the identifier, with the launcher's own
// executable.
AppPaths system_app_paths(std::string_view identifier);

}  // namespace qelm::platform
