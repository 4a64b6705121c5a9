// The system registry, as retail detection reads it: by running the
// system's registry tool. Linux has no registry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qelm::platform {

// Runs the system's registry tool as `reg query <key_path> /v <value_name>`
// and gives its standard output (its exit status does not matter), or nothing
// when the tool cannot be run. On Windows the tool is reg.exe in the system
// folder, never one found on the search path, started without a console
// window and without standard input; on Linux there is no registry and the
// answer is always nothing.
std::optional<std::string> query_registry_value(std::string_view key_path,
                                                std::string_view value_name);

}  // namespace qelm::platform
