/*
 * Pins down which shell commands a page may call, by sending a table of calls through the decision
 * and then inspecting the built-in set itself. The first test checks each verdict and, for
 * refusals, the message. The second walks the stored grants, so it also notices a grant that no
 * row of the table probes. Each test builds its own set and shares no state with the other, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include "config/permission_set.h"

namespace qelm::config {
namespace {

// One call as the decision sees it, with the verdict expected. local is false for a page that is
// not the application's own, which the failure message marks as "(remote)".
struct Case {
    const char* command;
    const char* window;
    bool local;
    bool allowed;
};

TEST(PermissionSet, DecidesShellCommandsOfThePage) {
    const Case cases[] = {
        // Events, the drag region and the read-only queries from the main window.
        {"shell:event.listen", "main", true, true},
        {"shell:event.unlisten", "main", true, true},
        {"shell:window.start_dragging", "main", true, true},
        {"shell:window.internal_toggle_maximize", "main", true, true},
        {"shell:window.is_maximized", "main", true, true},
        {"shell:window.is_minimized", "main", true, true},
        {"shell:window.is_visible", "main", true, true},
        {"shell:window.is_focused", "main", true, true},
        {"shell:window.is_decorated", "main", true, true},
        {"shell:window.is_fullscreen", "main", true, true},
        {"shell:window.inner_size", "main", true, true},
        {"shell:window.outer_size", "main", true, true},
        {"shell:window.inner_position", "main", true, true},
        {"shell:window.outer_position", "main", true, true},
        {"shell:window.scale_factor", "main", true, true},
        {"shell:window.title", "main", true, true},
        {"shell:window.is_resizable", "main", true, true},
        // The application's identity.
        {"shell:app.name", "main", true, true},
        {"shell:app.version", "main", true, true},
        {"shell:app.identifier", "main", true, true},
        // The page never changes its window through the shell.
        {"shell:window.close", "main", true, false},
        {"shell:window.minimize", "main", true, false},
        {"shell:window.maximize", "main", true, false},
        {"shell:window.toggle_maximize", "main", true, false},
        {"shell:window.set_size", "main", true, false},
        {"shell:window.set_position", "main", true, false},
        {"shell:window.hide", "main", true, false},
        {"shell:window.show", "main", true, false},
        {"shell:event.emit", "main", true, false},
        // Plugins' own commands are not granted.
        {"shell:autostart.enable", "main", true, false},
        {"shell:notification.notify", "main", true, false},
        {"shell:opener.open_url", "main", true, false},
        {"shell:updater.check", "main", true, false},
        {"shell:window_state.save", "main", true, false},
        // Exact names only.
        {"", "main", true, false},
        {"SHELL:EVENT.LISTEN", "main", true, false},
        {"shell:event.listen ", "main", true, false},
        {"shell:event", "main", true, false},
        // Grants hold for the main window's own pages only.
        {"shell:event.listen", "settings", true, false},
        {"shell:event.listen", "", true, false},
        {"shell:event.listen", "Main", true, false},
        {"shell:window.start_dragging", "main", false, false},
        // The launcher's own commands are never subject to the set.
        {"qelm_notify", "main", true, true},
        {"qelm_autostart", "settings", true, true},
        {"qelm_open_url", "main", false, true},
        {"qelm_update_install", "", false, true},
    };
    const PermissionSet permissions = builtin_permission_set();
    for (const Case& c : cases) {
        // All three inputs count for a shell: command. shell:window.start_dragging passes from
        // main with local true and is refused with local false, while shell:event.listen is
        // refused from "Main" because labels are compared with case.
        Status decision = decide_shell_command(permissions, c.command, c.window, c.local);
        EXPECT_EQ(decision.ok(), c.allowed) << c.command << " from " << c.window << (c.local ? "" : " (remote)");
        // The text is compared only where a refusal was expected and did happen; a wrong verdict
        // is already reported above. The message holds the command alone, so the row with the
        // empty command expects two spaces between "command" and "is".
        if (!c.allowed && !decision.ok()) {
            EXPECT_EQ(decision.error(), "shell command " + std::string(c.command) + " is not allowed");
        }
    }
}

TEST(PermissionSet, GrantsOnlyToTheMainWindowsLocalPages) {
    const PermissionSet permissions = builtin_permission_set();
    // Matches the allowed shell: rows of the table above: 17 for events and the window plus 3 for
    // the application's identity. A new grant needs a row there and a higher count here.
    EXPECT_EQ(permissions.allowed.size(), 20u);
    for (const auto& [command, grants] : permissions.allowed) {
        EXPECT_TRUE(command.starts_with("shell:")) << command;
        // Stops the test on an empty list, since grants[0] is read next.
        ASSERT_EQ(grants.size(), 1u) << command;
        EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"}) << command;
        EXPECT_TRUE(grants[0].local_pages_only) << command;
    }
}

}  // namespace
}  // namespace qelm::config
