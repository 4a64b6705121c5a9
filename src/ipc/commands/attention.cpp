#include "ipc/commands/attention.h"

#include "ipc/commands/main_window.h"

namespace qelm::ipc {

CommandResult qelm_notify(CommandContext& context, std::string title, std::string body) {
    Status shown = context.app.notify(title, body);
    if (!shown) return fail(shown.error());
    return Json(nullptr);
}

CommandResult qelm_attention(CommandContext& context, bool urgent) {
    if (urgent) show_main_window(context.app);
    // The desktops here know one kind of attention (the urgency hint), so
    // the critical and the informational request look the same.
    if (shell::Window* window = context.app.window("main")) window->request_attention();
    return Json(nullptr);
}

}  // namespace qelm::ipc
