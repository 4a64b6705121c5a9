/*
 * Checks how the address begins before the system sees it, so file paths and other schemes end in
 * an error.
 */
#include "commands/open_url.h"
#include "shell/app.h"

namespace qelm::ipc {

CommandResult qelm_open_url(CommandContext& context, std::string url) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) {
        return fail("not a web address");
    }
    Status opened = context.app.open_with_system(url);
    if (!opened) return pass_on(opened);
    return Json(nullptr);
}

}  // namespace qelm::ipc
