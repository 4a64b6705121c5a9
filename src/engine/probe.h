// The campaign probe: the engine run once with `--probe --ra2-dir <retail>`,
// whose standard output (a JSON catalogue of campaigns and missions) goes to
// the page unchanged.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "ipc/command_context.h"

namespace qelm::engine {

// A probe that has not ended by then is killed: a hung engine would hold a
// pool thread and the page's spinner forever.
inline constexpr std::chrono::milliseconds probe_time_limit = std::chrono::seconds(60);

// Runs the probe: its standard output, which must be UTF-8 after exit code 0;
// otherwise "cannot start qelm80z: " and the system's text, the engine's
// trimmed standard error, the decoding error's text, or the time-limit text.
Result<std::string> run_engine_probe(const std::filesystem::path& engine,
                                     const std::filesystem::path& retail,
                                     std::chrono::milliseconds time_limit);

// The text of a probe stopped at the time limit.
std::string probe_timed_out_text(std::chrono::milliseconds time_limit);

// Checks the settings, then runs the probe on the blocking pool.
PooledResult qelm_probe(CommandContext& context);

}  // namespace qelm::engine
