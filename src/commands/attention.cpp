/*
 * Both commands act through the shell's app and answer null on success; only the notification can
 * pass a shell error back to the page.
 */
#include "commands/attention.h"

#include "commands/main_window.h"
#include "shell/app.h"

namespace qelm::ipc {

CommandResult qelm_notify(CommandContext& context, std::string title, std::string body) {
    Status shown = context.app.notify(title, body);
    if (!shown) return pass_on(shown);
    return Json(nullptr);
}

CommandResult qelm_attention(CommandContext& context, bool urgent) {
    if (urgent) show_main_window(context.app);
    using Attention = shell::Window::Attention;
    // A missing window is skipped, and the answer is still null.
    if (shell::Window* window = context.app.window("main"))
        window->request_attention(urgent ? Attention::critical : Attention::informational);
    return Json(nullptr);
}

}  // namespace qelm::ipc
