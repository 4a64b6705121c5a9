/*
 * Sets and clears the atomic flag that the close-request and tray-menu handlers read.
 */
#include "commands/page_ready.h"

namespace qelm::ipc {

CommandResult qelm_page_ready(CommandContext& context) {
    context.state.page_ready.ready.store(true);
    return Json(nullptr);
}

void page_process_gone(PageReady& page_ready) { page_ready.ready.store(false); }

}  // namespace qelm::ipc
