#pragma once

#include "ipc/command_context.h"

namespace qelm::ipc {

// Downloads a newer launcher when one is offered; its version, or null. The
// download, however slow, runs on the blocking pool and holds no worker.
PooledResult qelm_update_fetch(CommandContext& context);

// Installs the downloaded update; the launcher then ends.
CommandResult qelm_update_install(CommandContext& context);

}  // namespace qelm::ipc
