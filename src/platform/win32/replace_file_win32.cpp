/*
 * Moves one file over another, replacing the target if it exists.
 */
#include "platform/replace_file.h"
#include "platform/win32/win32_text.h"

namespace qelm::platform {

Status replace_file(const std::filesystem::path& side, const std::filesystem::path& target) {
    // Write-through delays the return until the move has reached the disk. Without
    // MOVEFILE_COPY_ALLOWED, moving to another volume fails.
    if (!MoveFileExW(side.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(win32::last_error_text());
    return {};
}

}  // namespace qelm::platform
