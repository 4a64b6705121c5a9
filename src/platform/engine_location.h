// Where the engine shipped with the launcher lives: a file of the platform's
// engine name in the folder of the launcher's own executable.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/app_paths.h"
#include "platform/os_family.h"

namespace qelm::platform {

// "qelm80z.exe" on Windows, "qelm80z" elsewhere.
std::string_view engine_file_name(OsFamily os);

// The engine beside the launcher when it exists as a regular file (links are
// followed); nothing when the launcher's own path is unknown or has no folder.
std::optional<std::filesystem::path> engine_beside_launcher_path(const AppPaths& paths,
                                                                 OsFamily os = this_os);

}  // namespace qelm::platform
