#include "config/permission_set.h"

#include <algorithm>
#include <array>

#include "config/builtin_config.h"

namespace qelm::config {
namespace {

// Events, the drag region's two commands, the read-only window queries and
// the application's identity. Every other shell command (closing,
// minimizing, resizing, moving or showing the window, ...) is refused: the
// page changes its window only through the launcher's own commands.
constexpr std::array kPageShellCommands = {
    "shell:event.listen",
    "shell:event.unlisten",
    "shell:window.start_dragging",
    "shell:window.internal_toggle_maximize",
    "shell:window.is_maximized",
    "shell:window.is_minimized",
    "shell:window.is_visible",
    "shell:window.is_focused",
    "shell:window.is_decorated",
    "shell:window.is_fullscreen",
    "shell:window.inner_size",
    "shell:window.outer_size",
    "shell:window.inner_position",
    "shell:window.outer_position",
    "shell:window.is_resizable",
    "shell:window.scale_factor",
    "shell:window.title",
    "shell:app.name",
    "shell:app.version",
    "shell:app.identifier",
};

constexpr std::string_view kLauncherCommandPrefix = "qelm_";

}  // namespace

PermissionSet builtin_permission_set() {
    PermissionSet permissions;
    const CommandGrant main_window_pages{{std::string(kMainWindowLabel)}, true};
    for (const char* command : kPageShellCommands) permissions.allowed[command].push_back(main_window_pages);
    return permissions;
}

Status decide_shell_command(const PermissionSet& permissions, std::string_view command,
                            std::string_view window_label, bool page_is_local) {
    if (command.starts_with(kLauncherCommandPrefix)) return {};
    auto refused = [&] { return fail("shell command " + std::string(command) + " is not allowed"); };
    auto found = permissions.allowed.find(command);
    if (found == permissions.allowed.end()) return refused();
    for (const CommandGrant& grant : found->second) {
        bool origin_ok = page_is_local || !grant.local_pages_only;
        bool window_ok = std::find(grant.windows.begin(), grant.windows.end(), window_label) != grant.windows.end();
        if (origin_ok && window_ok) return {};
    }
    return refused();
}

}  // namespace qelm::config
