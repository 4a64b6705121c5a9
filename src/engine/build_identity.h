// The engine build's identity: its revision cut to 12 characters, then its
// build options in byte order, each after a ".", read from the build
// description build-info.txt beside the engine. "unknown" stands for a
// revision that is not known.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/command_context.h"

namespace qelm::engine {

// The option's name when the token ("--name") is kept: the name holds only
// "-", digits and lower-case letters and is none of dev, fast, profile and
// release. A bare "--" keeps the empty name.
std::optional<std::string> filter_build_option(std::string_view token);

// The identity that a build description gives.
std::string build_identity_from_description(std::string_view description);

// build-info.txt from the folder of the effective executable, else, for the
// engine beside the launcher, from the resource folder; empty when neither
// can be read as UTF-8 text.
std::string read_build_description(const std::optional<std::filesystem::path>& executable,
                                   const std::optional<std::filesystem::path>& beside_launcher,
                                   const std::optional<std::filesystem::path>& resource_folder);

// Never fails: "unknown" and fewer names stand for whatever is missing.
CommandResult qelm_build_identity(CommandContext& context);

}  // namespace qelm::engine
