// The launcher's own settings, the engine executable and the retail folder,
// kept in launcher.json in the configuration folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/app_paths.h"

namespace qelm::content {

struct Settings {
    std::optional<std::filesystem::path> executable;
    std::optional<std::filesystem::path> retail;
    bool operator==(const Settings&) const = default;
};

// The strict reader: one JSON object holding any of `executable` and
// `retail` (null or a string), other keys skipped, no key twice, no
// byte-order mark, nothing but JSON white space around it. nullopt when the
// text breaks any rule.
std::optional<Settings> parse_launcher_settings(std::string_view text);

// The written form, byte for byte; fails with "path contains invalid UTF-8
// characters" when a path is not valid UTF-8.
Result<std::string> serialize_launcher_settings(const Settings& settings);

// The path of launcher.json, after creating its folder.
Result<std::filesystem::path> launcher_settings_path(const platform::AppPaths& paths);

// The file's record (both unset on any failure), with the engine beside the
// launcher in place of `executable` when it exists. Never fails.
Settings read_launcher_settings(const platform::AppPaths& paths);

// Stores the record: written to a side file of its own that then replaces
// launcher.json, under the settings lock (held across launcher processes
// through launcher.json.lock).
Status write_launcher_settings(const platform::AppPaths& paths, const Settings& settings);

// Reads the effective settings, lets `change` edit them and writes them back,
// all under the settings lock, so that two commands (or two launchers)
// changing different fields never lose one another's change.
Status update_launcher_settings(const platform::AppPaths& paths,
                                const std::function<void(Settings&)>& change);

// True when the folder can be listed and holds an entry named "ra2md.mix",
// ASCII letters compared without regard to case.
bool is_retail_folder(const std::filesystem::path& folder);

}  // namespace qelm::content
