// The readiness report and the two commands that change the launcher
// settings from the page.
#pragma once

#include <string>

#include "ipc/command_context.h"

namespace qelm::content {

CommandResult qelm_status(CommandContext& context);
CommandResult qelm_set_retail(CommandContext& context, std::string path);
// Runs on a worker: the picker blocks until the user has chosen.
// Answers from the main loop once the user has chosen; no worker waits.
DeferredResult qelm_configure(CommandContext& context, std::string kind);

}  // namespace qelm::content
