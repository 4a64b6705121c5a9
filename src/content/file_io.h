// Whole-file reads and writes with the operating system's error texts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "ipc/result.h"

namespace qelm::content {

// The file's whole content, or the system's text for the failure.
Result<std::string> read_whole_file(const std::filesystem::path& file);

// Creates or truncates the file and writes every byte, or gives the system's
// text for the failure.
Status write_whole_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace qelm::content
