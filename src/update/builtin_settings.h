#pragma once

#include "shell/app.h"
#include "update/updater.h"

namespace qelm::update {

// The updater as this build ships it: the endpoint and public key of the
// build settings, the running version, the system's certificate
// authorities, the launcher's temporary folder for the installer.
UpdaterSettings builtin_updater_settings(const shell::App& app);

}  // namespace qelm::update
