/*
 * Both commands pass the same pending-update record to the update module, which is what links a
 * fetch to a later install.
 */
#include "commands/update_commands.h"

#include "update/builtin_settings.h"

namespace qelm::ipc {

PooledResult qelm_update_fetch(CommandContext& context) {
    // Captures the app and the record by reference, not the context, and computes the settings
    // before the work runs.
    return BlockingWork([&app = context.app, &pending = context.state.pending,
                         settings = update::builtin_updater_settings(context.app)]() -> CommandResult {
        return update::fetch_update(app, pending, settings);
    });
}

CommandResult qelm_update_install(CommandContext& context) {
    return update::install_update(context.app, context.state.running, context.state.pending,
                                  update::builtin_updater_settings(context.app));
}

}  // namespace qelm::ipc
