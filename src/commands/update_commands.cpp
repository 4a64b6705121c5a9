#include "commands/update_commands.h"

#include "update/builtin_settings.h"

namespace qelm::ipc {

CommandResult qelm_update_fetch(CommandContext& context) {
    return update::fetch_update(context.app, context.state.pending,
                                update::builtin_updater_settings(context.app));
}

CommandResult qelm_update_install(CommandContext& context) {
    return update::install_update(context.app, context.state.running, context.state.pending,
                                  update::builtin_updater_settings(context.app));
}

}  // namespace qelm::ipc
