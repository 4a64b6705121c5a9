#pragma once

#include "ipc/command_context.h"

namespace qelm::ipc {

// The page reports that it handles close requests and the tray's quit from
// now on.
CommandResult qelm_page_ready(CommandContext& context);

// Called by the shell when the page's web process has died: the page can no
// longer answer a close request or the tray's quit, so both act natively
// again until the reloaded page calls qelm_page_ready. A plain reload keeps
// the flag.
void page_process_gone(PageReady& page_ready);

}  // namespace qelm::ipc
