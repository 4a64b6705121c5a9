// Moving a finished side file over its target in one step, so that readers
// see either the old content or the new, never a part.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace qelm::platform {

// Moves `side` over `target`, replacing it. On Windows with
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), so the move
// is on disk when it returns. The error is the system's text; the side file
// then stays.
Status replace_file(const std::filesystem::path& side, const std::filesystem::path& target);

}  // namespace qelm::platform
