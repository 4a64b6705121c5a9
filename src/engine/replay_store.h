// The replay store: replays/<gameId>.json in the data folder, the replays of
// finished online games, cut back to the 20 newest.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "ipc/command_context.h"
#include "platform/app_paths.h"

namespace qelm::engine {

inline constexpr std::size_t kept_replays = 20;

// Non-empty, and every character "-" or a hexadecimal digit; else fails
// with "invalid game id".
Status check_game_id(std::string_view game_id);

// The stored replay's path, after creating the store folder.
Result<std::filesystem::path> replay_path(const platform::AppPaths& paths, std::string_view game_id);

// One entry of a folder listing, as the listing reports it.
struct ListedFile {
    std::filesystem::path path;  // the entry's name as the system holds it
    std::string name;            // the same as display text
    std::uintmax_t size = 0;
    std::filesystem::file_time_type last_write{};
    bool regular = false;  // a regular file, not a link, folder or device
};

// The extension is the text after the last dot; a name whose only dot is its
// first character has none.
bool has_json_extension(std::string_view name);

// The engine's replay among the listed entries: the largest regular file with
// the extension `json` (exact case), the later one on equal sizes.
std::optional<std::size_t> pick_engine_replay(const std::vector<ListedFile>& listing);

// The stored replays to delete so that the newest 20 stay: regular `.json`
// files only, oldest first by last-write time and then by name; returned
// from the newest of them to the oldest, the order of deletion.
std::vector<std::filesystem::path> replays_to_prune(const std::vector<ListedFile>& listing,
                                                    std::size_t keep = kept_replays);

// A side file untouched this long is what a copy cut short left behind (the
// launcher ended while keeping a replay); no copy takes nearly so long.
inline constexpr std::chrono::hours side_file_stale_after{1};

// The side files among the listed entries that are stale at `now`: regular
// files ending in ".part", last written over an hour before.
std::vector<std::filesystem::path> stale_side_files(const std::vector<ListedFile>& listing,
                                                    std::filesystem::file_time_type now);

// Reads a folder into a listing; entries that cannot be read are skipped.
Result<std::vector<ListedFile>> list_folder(const std::filesystem::path& folder);

// Copies the engine's replay out of its replays folder to the target through
// a side file, then prunes the store of old replays and stale side files. Fails without keeping anything when the
// engine wrote no replay folder.
Status keep_replay(const std::filesystem::path& engine_replays, const std::filesystem::path& target);

PooledResult qelm_read_replay(CommandContext& context, std::string game_id);

}  // namespace qelm::engine
