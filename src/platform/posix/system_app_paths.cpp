/*
 * Builds the application's paths from the process environment and adds the running executable, as
 * the /proc/self/exe link names it.
 */
#include <cstdlib>
#include <system_error>

#include "platform/app_paths.h"

namespace qelm::platform {

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise, hence the copy.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

AppPaths system_app_paths(std::string_view identifier) {
    AppPaths paths = xdg_app_paths(identifier, process_environment());
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) paths.executable = self;
    return paths;
}

}  // namespace qelm::platform
