#pragma once

#include <optional>

#include "ipc/command_context.h"
#include "platform/system_autostart.h"

namespace qelm::ipc {

// Switches start at login on (true) or off (false), or changes nothing
// (absent), then answers whether it is on.
CommandResult qelm_autostart(CommandContext& context, std::optional<bool> enabled);

// The same over a given start-at-login facility.
CommandResult set_autostart(platform::Autostart& autostart, std::optional<bool> enabled);

}  // namespace qelm::ipc
