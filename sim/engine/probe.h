#pragma once

#include <filesystem>

namespace sim {

// Answers `--probe --ra2-dir <folder>`: the campaign catalogue on standard
// output. Returns the process exit code.
int run_probe(const std::filesystem::path& retail_folder);

}  // namespace sim
