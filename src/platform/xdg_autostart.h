// Start at login on Linux desktops: a desktop entry in the user's XDG
// autostart folder whose Exec line starts the launcher with `--hidden`.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system_autostart.h"

namespace qelm::platform {

// One argument of an Exec line, quoted by the Desktop Entry rules and then
// escaped as a string value: quoted when asked or when it holds a reserved
// character, with
// `"`, `` ` ``, `$` and `\` escaped inside the quotes, `%` doubled, and
// backslashes, line feeds, tabs and carriage returns written as the string
// escapes.
std::string desktop_exec_argument(std::string_view argument, bool always_quote = false);

// The desktop entry that starts `executable` with `--hidden`.
std::string autostart_desktop_entry(std::string_view name, const std::filesystem::path& executable);

// An entry that the user's desktop switched off (`Hidden=true`, or
// `X-GNOME-Autostart-enabled=false` in the Desktop Entry group) does not
// start the launcher.
bool desktop_entry_switched_off(std::string_view entry);

class XdgAutostart : public Autostart {
public:
    // The entry is `<identifier>.desktop` in `folder` (the user's
    // $XDG_CONFIG_HOME/autostart).
    XdgAutostart(std::filesystem::path folder, std::string identifier, std::string name,
                 std::filesystem::path executable)
        : folder_(std::move(folder)), identifier_(std::move(identifier)), name_(std::move(name)),
          executable_(std::move(executable)) {}
    Status enable() override;
    Status disable() override;
    Result<bool> is_enabled() override;

    std::filesystem::path entry_path() const { return folder_ / (identifier_ + ".desktop"); }

private:
    std::filesystem::path folder_;
    std::string identifier_;
    std::string name_;
    std::filesystem::path executable_;
};

}  // namespace qelm::platform
