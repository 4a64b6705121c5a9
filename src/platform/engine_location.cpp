/*
 * Looks for the engine file in the folder of the launcher's own executable.
 */
#include "platform/engine_location.h"

namespace qelm::platform {

std::string_view engine_file_name(OsFamily os) {
    return os == OsFamily::windows ? "qelm80z.exe" : "qelm80z";
}

std::optional<std::filesystem::path> engine_beside_launcher_path(const AppPaths& paths, OsFamily os) {
    if (!paths.executable || !paths.executable->has_parent_path()) return std::nullopt;
    auto candidate = paths.executable->parent_path() / engine_file_name(os);
    std::error_code error;
    // With the error_code overload a missing file or a failed lookup gives false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(candidate, error)) return std::nullopt;
    return candidate;
}

}  // namespace qelm::platform
