/*
 * Derives the folders purely from the lookup function it is given and never touches the disk, so a
 * made-up environment works as well as the real one.
 */
#include "platform/app_paths.h"

#include <cstdlib>

namespace qelm::platform {
namespace {

std::filesystem::path base_dir(const EnvLookup& env, std::string_view variable,
                               std::string_view home_relative) {
    // A relative value is ignored: XDG_CONFIG_HOME=cfg with HOME=/home/a gives /home/a/.config.
    if (auto value = env(variable); value && std::filesystem::path(*value).is_absolute())
        return *value;
    auto home = env("HOME");
    // With HOME unset or empty the folders hang off the root, as in /.config.
    std::filesystem::path root = home && !home->empty() ? std::filesystem::path(*home)
                                                        : std::filesystem::path("/");
    return root / home_relative;
}

}  // namespace

AppPaths xdg_app_paths(std::string_view identifier, const EnvLookup& env) {
    AppPaths paths;
    // The identifier must be relative, because operator/ drops the left side when the right is
    // absolute.
    paths.config_dir = base_dir(env, "XDG_CONFIG_HOME", ".config") / identifier;
    paths.data_dir = base_dir(env, "XDG_DATA_HOME", ".local/share") / identifier;
    paths.log_dir = paths.data_dir / "logs";
    auto tmp = env("TMPDIR");
    paths.temp_dir = tmp && std::filesystem::path(*tmp).is_absolute() ? std::filesystem::path(*tmp)
                                                                      : std::filesystem::path("/tmp");
    return paths;
}

}  // namespace qelm::platform
