/*
 * The switch is applied first and the state is read back afterwards, so the page gets what the
 * facility reports, not an echo of its request.
 */
#include "commands/autostart.h"

#include "config/builtin_config.h"
#include "shell/app.h"

namespace qelm::ipc {

CommandResult set_autostart(platform::Autostart& autostart, std::optional<bool> enabled) {
    if (enabled) {
        Status changed = *enabled ? autostart.enable() : autostart.disable();
        // A failed switch ends the command here, with its own error and no state query.
        if (!changed) return pass_on(changed);
    }
    Result<bool> state = autostart.is_enabled();
    if (!state) return pass_on(state);
    return Json(*state);
}

CommandResult qelm_autostart(CommandContext& context, std::optional<bool> enabled) {
    auto autostart = platform::system_autostart(context.app.paths(),
                                                {std::string(config::kProductName), std::string(config::kIdentifier)});
    return set_autostart(*autostart, enabled);
}

}  // namespace qelm::ipc
