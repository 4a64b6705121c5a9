// Files as the tests read them back.
#pragma once

#include <filesystem>
#include <string>

namespace qelm::testing {

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace qelm::testing
