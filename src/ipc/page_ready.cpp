/*
 * Raises the shared flag handed to the close-request and tray code.
 */
#include "ipc/page_ready.h"

namespace qelm::ipc {

CommandResult qelm_page_ready(CommandContext& context) {
    context.state.page_ready.ready.store(true);
    return Json(nullptr);
}

}  // namespace qelm::ipc
