/*
 * Passes on the shared command table as a view, owning no rows.
 */
#include "main/launcher_commands.h"

namespace qelm::launcher {

std::span<const ipc::CommandRow> launcher_commands() { return ipc::command_table(); }

}  // namespace qelm::launcher
