#pragma once

#include <string>
#include <string_view>

namespace qelm::shell::gtk {

// The page-side bridge (bridge.js, embedded at build time) bound to the
// token that only the injected script knows.
std::string bridge_script_source(std::string_view token);

}  // namespace qelm::shell::gtk
