/*
 * Prepares a folder for an engine run and starts the engine in it, for a game from spawn settings,
 * a replay handed in, or plain play. Each command checks the digest, scenario name and configured
 * paths it uses before it creates a folder, then writes the run's files and passes the engine,
 * arguments and folder to launch_engine. Spawn and replay runs use a temporary WorkFolder that
 * moves on into the launch, while plain play keeps one lasting folder. A failed step returns its
 * error at once, so the launch is reached only when each file has been written.
 */
#include "engine/launches.h"

#include <algorithm>
#include <array>

#include "content/launcher_settings.h"
#include "content/unicode_text.h"
#include "content/map_store.h"
#include "engine/gzip.h"
#include "engine/replay_store.h"
#include "engine/supervision.h"
#include "engine/work_folder.h"
#include "platform/path_text.h"
#include "platform/replace_file.h"
#include "platform/whole_file.h"

namespace qelm::engine {
namespace {

namespace fs = std::filesystem;

// Windows reserves these names with an extension too, so only the part before the first dot
// counts, without its trailing spaces: "NUL.map" and "com1 .ini" match, "com10" does not.
bool is_windows_device_name(std::string_view name) {
    std::string stem = content::ascii_lower(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (std::string_view device : {"con", "prn", "aux", "nul"})
        if (stem == device) return true;
    if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' &&
        stem[3] <= '9')
        return true;
    return false;
}

// The engine and the retail folder, both set, relative ones made absolute: the
// engine runs in its working folder, where a relative path would mean
// something else. An empty path stays empty: it names nothing, so the engine
// fails to start with the system's text, as the stored path would.
struct EngineSetup {
    fs::path engine;
    fs::path retail;
};

Result<fs::path> absolute_unless_empty(const fs::path& path) {
    if (path.empty()) return path;
    std::error_code error;
    // Resolves against the launcher's current folder and does not require that the path exists.
    fs::path absolute = fs::absolute(path, error);
    if (error) return fail_system(platform::io_error_text(error));
    return absolute;
}

// Checks that both paths are set, not that they exist. The executable comes first, so its error is
// the one shown when both are unset.
Result<EngineSetup> engine_setup(const platform::AppPaths& paths) {
    content::Settings settings = content::read_launcher_settings(paths);
    if (!settings.executable) return fail("no executable configured");
    if (!settings.retail) return fail("no retail folder configured");
    auto engine = absolute_unless_empty(*settings.executable);
    if (!engine) return pass_on(engine);
    auto retail = absolute_unless_empty(*settings.retail);
    if (!retail) return pass_on(retail);
    return EngineSetup{*engine, *retail};
}

Result<Bytes> installed_map(const platform::AppPaths& paths, std::string_view digest) {
    auto map = content::read_installed_map(paths, digest);
    // Two layers: the outer result fails when the lookup fails, and an empty inner value means
    // that no such map is there.
    if (!map) return pass_on(map);
    if (!*map) return fail("map not installed");
    return std::move(**map);
}

// The run's files may hold a relay token: only the user may read them.
Status write_into_folder(const fs::path& folder, const fs::path& name, std::span<const std::uint8_t> bytes) {
    return platform::write_file_whole(folder / name, bytes, platform::FileAccess::owner_only);
}

Status write_into_folder(const fs::path& folder, const fs::path& name, std::string_view text) {
    return platform::write_file_whole(folder / name, text, platform::FileAccess::owner_only);
}

// Through a side file: the `play` folder outlives its runs, and whatever
// stands at config.toml there (a link, a pipe) is replaced, never opened.
Status write_engine_config(const fs::path& folder, const fs::path& retail) {
    return platform::write_file_replacing(folder / "config.toml", engine_config_text(retail),
                                          platform::FileAccess::owner_only);
}

CommandResult launched(Status status) {
    if (!status) return pass_on(status);
    return Json(nullptr);
}

}  // namespace

// The scenario becomes a file name in the run's folder, so it must name one plain file there: no
// separators, no drive colon, no leading dot (which also refuses ".."), and no name that the run
// needs for itself.
Status check_scenario_name(std::string_view scenario) {
    auto invalid = [] { return fail("invalid scenario name"); };
    if (scenario.empty() || scenario.front() == '.') return invalid();
    for (unsigned char c : scenario)
        if (c < 0x20 || c == 0x7F || std::string_view("/:\\<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
            return invalid();
    // Windows drops trailing dots and spaces from a file name, so "spawn.ini." would pass the
    // comparison below and still land on spawn.ini.
    if (scenario.back() == '.' || scenario.back() == ' ') return invalid();
    // Lowered because a file system may ignore case: "Spawn.INI" would then overwrite the
    // spawn.ini written before it.
    std::string lowered = content::ascii_lower(scenario);
    if (lowered == "spawn.ini" || lowered == "config.toml" || lowered == "replays") return invalid();
    if (is_windows_device_name(scenario)) return invalid();
    return {};
}

std::string engine_config_text(const fs::path& retail_folder) {
    std::string escaped;
    for (char c : content::display_text(retail_folder)) {
        if (c == '\\') escaped += "\\\\";
        else escaped += c;
    }
    // Quotes come after the backslashes: the other way round, the backslash added before a quote
    // would be doubled and the quote would end the string early. D:\Retail is written as
    // D:\\Retail.
    std::string quoted;
    for (char c : escaped) {
        if (c == '"') quoted += "\\\"";
        else quoted += c;
    }
    return "[paths]\nra2_dir = \"" + quoted + "\"\n";
}

CommandResult qelm_spawn(CommandContext& context, std::string spawn_ini, std::string scenario,
                         std::string map_sha256, std::string game_id) {
    const auto& paths = context.app.paths();
    // An empty digest means a run without an installed map; reading and writing the map are then
    // skipped too.
    if (!map_sha256.empty())
        if (auto valid = content::check_map_digest(map_sha256); !valid) return pass_on(valid);
    // Checked even when there is no map to write, so every spawn needs a valid scenario name.
    if (auto valid = check_scenario_name(scenario); !valid) return pass_on(valid);
    auto setup = engine_setup(paths);
    if (!setup) return pass_on(setup);
    std::optional<Bytes> map;
    if (!map_sha256.empty()) {
        // Read before the work folder is made, so a map that is not installed leaves no folder
        // behind.
        auto bytes = installed_map(paths, map_sha256);
        if (!bytes) return pass_on(bytes);
        map = std::move(*bytes);
    }
    auto work = WorkFolder::create(paths.temp_dir, spawn_folder_prefix);
    if (!work) return pass_on(work);
    // A copy, because work is moved into the launch below while the folder is still needed there.
    const fs::path folder = work->path();

    if (auto wrote = write_into_folder(folder, "spawn.ini", spawn_ini); !wrote) return pass_on(wrote);
    if (map)
        if (auto wrote = write_into_folder(folder, platform::path_from_utf8(scenario), *map); !wrote) return pass_on(wrote);
    if (auto wrote = write_engine_config(folder, setup->retail); !wrote) return pass_on(wrote);
    std::optional<fs::path> target;
    // Without a game id the target stays unset; an id that replay_path refuses ends the command
    // before the launch.
    if (!game_id.empty()) {
        auto path = replay_path(paths, game_id);
        if (!path) return pass_on(path);
        target = *path;
    }
    return launched(launch_engine(context.app, context.state.running,
                                  {setup->engine, {"-SPAWN"}, folder, std::move(*work), std::move(target)}));
}

CommandResult qelm_play_replay(CommandContext& context, std::string map_sha256, Bytes data) {
    const auto& paths = context.app.paths();
    // The map is required here, so an empty digest goes through the check as well, unlike in
    // qelm_spawn.
    if (auto valid = content::check_map_digest(map_sha256); !valid) return pass_on(valid);
    auto setup = engine_setup(paths);
    if (!setup) return pass_on(setup);
    auto map = installed_map(paths, map_sha256);
    if (!map) return pass_on(map);
    auto work = WorkFolder::create(paths.temp_dir, replay_folder_prefix);
    if (!work) return pass_on(work);
    const fs::path folder = work->path();

    // The default limit applies, 256 MiB once decompressed. Larger or incomplete data ends the
    // command before a file is written.
    auto replay = gunzip_first_member(data);
    if (!replay) return pass_on(replay);
    if (auto wrote = write_into_folder(folder, "replay.json", *replay); !wrote) return pass_on(wrote);
    if (auto wrote = write_into_folder(folder, "spawnmap.ini", *map); !wrote) return pass_on(wrote);
    if (auto wrote = write_engine_config(folder, setup->retail); !wrote) return pass_on(wrote);
    // The retail folder reaches the engine twice, as an argument here and through config.toml.
    std::vector<std::string> arguments = {"--replay", content::display_text(folder / "replay.json"),
                                          "--ra2-dir", content::display_text(setup->retail)};
    return launched(launch_engine(context.app, context.state.running,
                                  {setup->engine, std::move(arguments), folder, std::move(*work), std::nullopt}));
}

CommandResult qelm_play(CommandContext& context) {
    const auto& paths = context.app.paths();
    auto setup = engine_setup(paths);
    if (!setup) return pass_on(setup);
    fs::path folder = paths.data_dir / "play";
    if (auto created = platform::create_folders(folder); !created) return pass_on(created);
    // Written anew for each run, since the folder still holds the file from the last one and the
    // retail setting may have changed.
    if (auto wrote = write_engine_config(folder, setup->retail); !wrote) return pass_on(wrote);
    // The first nullopt stands where the other commands hand over their WorkFolder, as this folder
    // is not temporary; the second means no replay target.
    return launched(launch_engine(context.app, context.state.running,
                                  {setup->engine, {}, folder, std::nullopt, std::nullopt}));
}

}  // namespace qelm::engine
