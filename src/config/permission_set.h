// The shell commands the page may invoke. The desktop shell offers the page a
// few commands of its own (names beginning "shell:"); each is allowed only
// when one of its grants applies. The launcher's own commands ("qelm_...")
// are never subject to the set.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qelm::config {

// Where a granted command may be invoked from: pages of the application's
// own asset set (never a remote address), in a window whose label is one of
// `windows`.
struct CommandGrant {
    std::vector<std::string> windows;
    bool local_pages_only = true;
};

struct PermissionSet {
    std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
};

// Events, the window drag from the drag region, the read-only window queries
// and the application's name, version and identifier, for the window "main".
PermissionSet builtin_permission_set();

// Whether the page may invoke `command` from the window `window_label`;
// `page_is_local` is true for pages served from the asset set. A refusal's
// text names the command.
Status decide_shell_command(const PermissionSet& permissions, std::string_view command,
                            std::string_view window_label, bool page_is_local);

}  // namespace qelm::config
