#pragma once

#include <string>
#include <string_view>

namespace qelm::shell::gtk {

// The bridge script (bridge.js, embedded at build time) bound to the token
// that only it knows; it runs in the bridge's own script world.
std::string bridge_script_source(std::string_view token);

// The page's side of the bridge (bridge_page.js): window.__QELM__, handing
// each call to the bridge script. Holds nothing secret.
std::string_view bridge_page_script_source();

}  // namespace qelm::shell::gtk
