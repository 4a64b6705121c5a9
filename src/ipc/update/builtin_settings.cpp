/*
 * Fills the updater's settings from two macros, a fixed version and the app's temp folder; the
 * guards let a build supply either macro itself.
 */
#include "ipc/update/builtin_settings.h"

#ifndef QELM_UPDATE_ENDPOINT
#define QELM_UPDATE_ENDPOINT ""
#endif
#ifndef QELM_UPDATE_PUBKEY
#define QELM_UPDATE_PUBKEY ""
#endif

namespace qelm::update {

UpdaterSettings builtin_updater_settings(const shell::App& app) {
    UpdaterSettings settings;
    settings.endpoint = QELM_UPDATE_ENDPOINT;
    settings.public_key = QELM_UPDATE_PUBKEY;
    settings.current_version = "0.1.4";
    settings.temp_dir = app.paths().temp_dir;
    return settings;
}

}  // namespace qelm::update
