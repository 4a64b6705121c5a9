/*
 * Copies the build's configuration into the updater's settings; only the temporary folder comes
 * from the running application.
 */
#include "update/builtin_settings.h"

#include "config/builtin_config.h"

namespace qelm::update {

UpdaterSettings builtin_updater_settings(const shell::App& app) {
    const config::BuiltinConfig config = config::builtin_config();
    UpdaterSettings settings;
    // Only the first endpoint is used; with none, the endpoint keeps its default.
    if (!config.updater.endpoints.empty()) settings.endpoint = config.updater.endpoints.front();
    settings.public_key = config.updater.pubkey;
    settings.current_version = config.version;
    settings.temp_dir = app.paths().temp_dir;
    return settings;
}

}  // namespace qelm::update
