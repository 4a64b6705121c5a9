#pragma once

#include <string>

#include "ipc/command_context.h"

namespace qelm::ipc {

// Opens a web address in the user's browser. Only addresses that begin with
// "https://" or "http://" (lower case) are handed on, unchanged.
CommandResult qelm_open_url(CommandContext& context, std::string url);

}  // namespace qelm::ipc
