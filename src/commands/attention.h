// The two commands that the page's alerts end in: a desktop notification,
// and the window's request for the user's attention.
#pragma once

#include <string>

#include "ipc/command_context.h"

namespace qelm::ipc {

// Shows a desktop notification; title and body are plain text (the shell
// escapes them for servers that read markup).
CommandResult qelm_notify(CommandContext& context, std::string title, std::string body);

// When urgent, first brings the main window to the front; then asks the
// desktop to draw the user's eye to it: critical attention when urgent,
// informational otherwise. Never fails.
CommandResult qelm_attention(CommandContext& context, bool urgent);

}  // namespace qelm::ipc
