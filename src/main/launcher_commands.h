#pragma once

#include <span>

#include "ipc/command_table.h"

namespace qelm::launcher {

// The commands the launcher's dispatcher answers: the command table.
std::span<const ipc::CommandRow> launcher_commands();

}  // namespace qelm::launcher
