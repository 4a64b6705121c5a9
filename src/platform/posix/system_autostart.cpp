#include "platform/system_autostart.h"
#include "platform/xdg_autostart.h"

namespace qelm::platform {

std::unique_ptr<Autostart> system_autostart(const AppPaths& paths, const AutostartIdentity& identity) {
    // The configuration folder is $XDG_CONFIG_HOME/<identifier>; the
    // autostart folder sits beside it.
    return std::make_unique<XdgAutostart>(paths.config_dir.parent_path() / "autostart",
                                          identity.identifier, identity.product_name,
                                          paths.executable.value_or(std::filesystem::path()));
}

}  // namespace qelm::platform
