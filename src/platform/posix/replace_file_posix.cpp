/*
 * Moves the side file over the target with rename, which on POSIX replaces an existing target
 * atomically.
 */
#include "platform/replace_file.h"
#include "platform/whole_file.h"

namespace qelm::platform {

Status replace_file(const std::filesystem::path& side, const std::filesystem::path& target) {
    std::error_code error;
    std::filesystem::rename(side, target, error);
    if (error) return fail_system(io_error_text(error));
    return {};
}

}  // namespace qelm::platform
