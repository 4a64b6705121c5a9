// What a test asks of the stand-in engine: the keys of a `[QelmSim]` section.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace sim {

using Steering = std::map<std::string, std::string>;

// The keys of the first `[QelmSim]` section of an INI-like text; empty when
// there is none.
Steering read_steering(const std::string& text);

std::optional<std::string> read_text(const std::filesystem::path& file);

// The `[QelmSim]` section of `sim-spawn.ini` in the retail folder named by a
// `config.toml` text; empty when there is none.
Steering retail_steering(const std::string& config_toml);

// The value of `key=` in the first section named `section` of an INI text.
std::optional<std::string> ini_value(const std::string& text, const std::string& section,
                                     const std::string& key);

}  // namespace sim
