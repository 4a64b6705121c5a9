// The application context: everything the shell needs to open the
// launcher's window and serve its page, built once at start-up and never
// changed afterwards.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "config/asset_set.h"
#include "config/builtin_config.h"
#include "config/permission_set.h"
#include "config/semantic_version.h"
#include "config/window_icon.h"

namespace qelm::config {

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;  // the program's package name
};

struct AppContext {
    BuiltinConfig config;
    AssetSet assets;
    std::optional<WindowIcon> default_window_icon;
    PackageInfo package;
    PermissionSet permissions;
};

// Moves the asset set in unchanged. Touches no file and no global state; an
// error only when a built-in constant is malformed.
Result<AppContext> build_app_context(AssetSet assets);

}  // namespace qelm::config
