// The shell's own commands that the page may call ("shell:<module>.<name>"),
// each checked against the permission set first.
#pragma once

#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace qelm::shell::gtk {

class GtkShell;

// Main thread. `page_is_local`: the invoking page is the application's own.
Result<Json> run_shell_command(GtkShell& shell, std::string_view command, const Json& args,
                               bool page_is_local);

}  // namespace qelm::shell::gtk
