// The two gzip forms the engine runs use: the stored replay handed to the
// page, and the replay data the page hands to a replay run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>

#include "base/json.h"
#include "base/result.h"

namespace qelm::engine {

inline constexpr std::size_t gzip_buffer_size = 32 * 1024;
// Replay data never grows near this when decompressed; past it the data is
// refused rather than filling the memory.
inline constexpr std::size_t replay_data_limit = 256 * 1024 * 1024;

// One gzip member at level 9 with the header 1F 8B 08 00, time 0, extra
// flags 02 and operating system FF, streamed from the open file through a
// 32 KiB buffer. nullopt when the file cannot be opened.
Result<std::optional<Bytes>> gzip_file(const std::filesystem::path& file);

// Decodes the first gzip member of the data (bytes after it are ignored);
// fails with the decoder's text, or "replay data too large" past the limit.
Result<Bytes> gunzip_first_member(std::span<const std::uint8_t> data,
                                  std::size_t limit = replay_data_limit);

}  // namespace qelm::engine
