#pragma once

#include "ipc/command_context.h"

namespace qelm::ipc {

// The page reports that it handles close requests and the tray's quit from
// now on.
CommandResult qelm_page_ready(CommandContext& context);

}  // namespace qelm::ipc
