// The one list of the launcher's IPC commands: each row names a command, how
// it runs, and the body it calls with the arguments it decodes by key.
#pragma once

#include <span>

#include "ipc/command_row.h"

namespace qelm::ipc {

std::span<const CommandRow> command_table();

}  // namespace qelm::ipc
