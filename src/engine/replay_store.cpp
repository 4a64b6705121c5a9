/*
 * Keeps one replay file per game id and hands it back compressed. After a run, the engine's replay
 * folder is listed, one file is chosen and copied into the store, and the store is then listed
 * again to find what to delete. The choosing and pruning functions work on listings alone and
 * touch no disk, so their rules can be exercised with made-up entries. Listed paths are bare
 * names, which the caller joins to the folder it listed.
 */
#include "engine/replay_store.h"

#include <algorithm>

#include "engine/gzip.h"
#include "platform/path_text.h"
#include "platform/replace_file.h"
#include "platform/whole_file.h"
#include "shell/app.h"

namespace qelm::engine {
namespace {

namespace fs = std::filesystem;

bool is_hex_or_dash(char c) {
    return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_stored_replay(const ListedFile& entry) { return entry.regular && has_json_extension(entry.name); }

}  // namespace

Status check_game_id(std::string_view game_id) {
    // The empty test is needed because all_of is true for an empty range. As no separator or dot
    // passes, the id stays a single name when it becomes part of a path.
    if (game_id.empty() || !std::all_of(game_id.begin(), game_id.end(), is_hex_or_dash))
        return fail("invalid game id");
    return {};
}

Result<fs::path> replay_path(const platform::AppPaths& paths, std::string_view game_id) {
    if (auto valid = check_game_id(game_id); !valid) return pass_on(valid);
    fs::path store = paths.data_dir / "replays";
    if (auto created = platform::create_folders(store); !created) return pass_on(created);
    return store / (std::string(game_id) + ".json");
}

bool has_json_extension(std::string_view name) {
    auto dot = name.rfind('.');
    // "a.json.part" has the extension "part", so a side file is never taken for a stored replay.
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

std::optional<std::size_t> pick_engine_replay(const std::vector<ListedFile>& listing) {
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (!is_stored_replay(listing[i])) continue;
        // Sizes 5, 9, 9 choose index 2.
        if (!chosen || listing[i].size >= listing[*chosen].size) chosen = i;
    }
    return chosen;
}

std::vector<fs::path> replays_to_prune(const std::vector<ListedFile>& listing, std::size_t keep) {
    std::vector<const ListedFile*> replays;
    for (const auto& entry : listing)
        if (is_stored_replay(entry)) replays.push_back(&entry);
    std::sort(replays.begin(), replays.end(), [](const ListedFile* a, const ListedFile* b) {
        if (a->last_write != b->last_write) return a->last_write < b->last_write;
        return a->name < b->name;
    });
    std::vector<fs::path> doomed;
    // Without this return, the unsigned subtraction below would wrap when the store holds fewer
    // than keep replays.
    if (replays.size() <= keep) return doomed;
    // With 23 replays and keep at 20, i starts at 3 and the body sees 2, 1 and 0; the test lowers
    // i after comparing it, so the loop stops at zero.
    for (std::size_t i = replays.size() - keep; i-- > 0;) doomed.push_back(replays[i]->path);
    return doomed;
}

// The age must exceed the limit, so a file exactly one hour old stays, as does one whose time lies
// after now.
std::vector<fs::path> stale_side_files(const std::vector<ListedFile>& listing, fs::file_time_type now) {
    std::vector<fs::path> stale;
    for (const auto& entry : listing)
        if (entry.regular && entry.name.ends_with(platform::side_file_suffix) &&
            now - entry.last_write > side_file_stale_after)
            stale.push_back(entry.path);
    return stale;
}

Result<std::vector<ListedFile>> list_folder(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return fail_system(platform::io_error_text(error));
    std::vector<ListedFile> listing;
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
        // A failure while moving on ends the listing, and the entries gathered so far are returned
        // as a success.
        if (error) break;
        std::error_code entry_error;
        ListedFile file;
        file.path = it->path().filename();
        file.name = platform::path_display_text(file.path);
        // The link itself is examined, not its target, so a link to a replay does not count as a
        // regular file. The size is asked of regular files alone, because asking it of a folder
        // can fail and would drop the entry.
        auto status = it->symlink_status(entry_error);
        if (entry_error) continue;
        file.regular = fs::is_regular_file(status);
        if (file.regular) {
            file.size = it->file_size(entry_error);
            if (entry_error) continue;
        }
        file.last_write = it->last_write_time(entry_error);
        if (entry_error) continue;
        listing.push_back(std::move(file));
    }
    return listing;
}

Status keep_replay(const fs::path& engine_replays, const fs::path& target) {
    auto listing = list_folder(engine_replays);
    if (!listing) return pass_on(listing);
    auto chosen = pick_engine_replay(*listing);
    // No replay in the folder is a success: the target and the store stay as they were.
    if (!chosen) return {};

    // Copied beside the target and renamed, so a reader never sees half a file.
    if (auto copied = platform::copy_file_replacing(engine_replays / (*listing)[*chosen].path, target); !copied)
        return copied;

    // Listed after the copy, so the new file counts towards the number kept.
    fs::path store = target.parent_path();
    auto stored = list_folder(store);
    if (!stored) return pass_on(stored);
    std::error_code error;
    for (const auto& path : replays_to_prune(*stored)) fs::remove(store / path, error);
    for (const auto& path : stale_side_files(*stored, fs::file_time_type::clock::now())) fs::remove(store / path, error);
    return {};
}

PooledResult qelm_read_replay(CommandContext& context, std::string game_id) {
    auto path = replay_path(context.app.paths(), game_id);
    if (!path) return pass_on(path);
    // There are three outcomes: an error, null when gzip_file gives no value, or the compressed
    // bytes.
    return BlockingWork([file = *path]() -> CommandResult {
        auto compressed = gzip_file(file);
        if (!compressed) return pass_on(compressed);
        if (!compressed->has_value()) return Json(nullptr);
        return bytes_value(std::move(**compressed));
    });
}

}  // namespace qelm::engine
