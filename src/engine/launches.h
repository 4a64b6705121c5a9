// The three kinds of engine run the page asks for: a spawned game, a replay
// and the engine's own menus. Each checks its arguments in a fixed order,
// prepares the engine's working folder and hands over to launch_engine.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "ipc/command_context.h"

namespace qelm::engine {

// A scenario name is a plain file name of the run's folder: non-empty; no
// "/", ":" or "\"; no leading dot; none of the run's own names (spawn.ini,
// config.toml, replays, ASCII case ignored); no control character; nothing a
// Windows folder cannot hold (a reserved device name, <>"|?*, a trailing dot
// or space). Else "invalid scenario name".
Status check_scenario_name(std::string_view scenario);

// config.toml: "[paths]" and `ra2_dir = "<folder>"`, backslashes doubled,
// then double quotes escaped.
std::string engine_config_text(const std::filesystem::path& retail_folder);

CommandResult qelm_spawn(CommandContext& context, std::string spawn_ini, std::string scenario,
                         std::string map_sha256, std::string game_id);
CommandResult qelm_play_replay(CommandContext& context, std::string map_sha256, Bytes data);
CommandResult qelm_play(CommandContext& context);

}  // namespace qelm::engine
