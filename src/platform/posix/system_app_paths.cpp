#include <system_error>

#include "platform/app_paths.h"

namespace qelm::platform {

AppPaths system_app_paths(std::string_view identifier) {
    AppPaths paths = xdg_app_paths(identifier, process_environment());
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) paths.executable = self;
    return paths;
}

}  // namespace qelm::platform
