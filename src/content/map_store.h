// The local map store: maps/<digest>.map in the data folder, one file per
// map, named by the lower-case hexadecimal SHA-256 of its bytes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "ipc/command_context.h"
#include "platform/app_paths.h"

namespace qelm::content {

inline constexpr std::uint64_t dropped_map_limit = 16 * 1024 * 1024;
// An installed map file is read whole into memory and to the page: one that
// claims more than this is refused rather than read.
inline constexpr std::uint64_t installed_map_read_limit = 256 * 1024 * 1024;

// Passes a digest of exactly 64 characters 0-9 and a-f; else fails with
// "invalid map digest".
Status check_map_digest(std::string_view digest);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// The maps folder, created with its parents.
Result<std::filesystem::path> maps_folder(const platform::AppPaths& paths);

// The installed map's bytes (`<digest>.map`, read whole); nothing when it
// cannot be read. Fails with the maps folder's text, or with "map file too
// large" past installed_map_read_limit. The digest must have passed
// check_map_digest.
Result<std::optional<Bytes>> read_installed_map(const platform::AppPaths& paths, std::string_view digest);

// The extension rule of a dropped map: "yrm", "mpr" or "map" after the last
// dot of the last component, ASCII case ignored; a leading dot alone is none.
bool has_map_extension(const std::filesystem::path& path);

CommandResult qelm_has_map(CommandContext& context, std::string sha256);
CommandResult qelm_read_map(CommandContext& context, std::string sha256);
CommandResult qelm_install_map(CommandContext& context, std::string sha256, Bytes bytes);
CommandResult qelm_read_dropped_map(CommandContext& context, std::string path);

}  // namespace qelm::content
