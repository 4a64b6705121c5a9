// The page's commands for retail detection and the engine settings file.
#pragma once

#include "ipc/command_context.h"

namespace qelm::content {

// Searches for the retail folder on the blocking pool: its display text or null.
PooledResult qelm_detect_retail(CommandContext& context);
// QELM.INI's bytes, RA2MD.INI's while there is none, or null.
CommandResult qelm_read_settings(CommandContext& context);
// Replaces QELM.INI with the bytes; null.
CommandResult qelm_write_settings(CommandContext& context, Bytes bytes);

}  // namespace qelm::content
