// The engine's own settings file QELM.INI in its game data folder: found
// ignoring letter case, read and replaced whole as opaque bytes. While it does
// not exist the retail game's RA2MD.INI stands in for reading.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "platform/app_paths.h"
#include "platform/path_style.h"

namespace qelm::content {

using platform::PathStyle;
using platform::native_path_style;

inline constexpr std::size_t engine_settings_limit = 4'194'304;  // bytes accepted for a write
inline constexpr std::string_view engine_settings_name = "QELM.INI";
inline constexpr std::string_view engine_settings_side_name = "QELM.INI.launcher";
inline constexpr std::string_view retail_settings_name = "RA2MD.INI";

// The engine's game data folder `QELM80z` under the user's local application
// data: on Windows LOCALAPPDATA, else USERPROFILE's AppData/Local; on Linux
// XDG_DATA_HOME, else HOME's .local/share. A variable counts only when it
// holds an absolute path. Fails with "no user folder".
Result<std::string> game_data_folder(PathStyle style, const platform::EnvLookup& env);

// The file in the folder whose name equals `name` ignoring ASCII case and
// that is a file (links followed). The exact name wins when it is there;
// among other spellings the one first in byte order, so the answer never
// depends on the order in which the system lists the folder.
std::optional<std::filesystem::path> find_file_ignoring_case(const std::filesystem::path& folder,
                                                             std::string_view name);

// QELM.INI's bytes; without it RA2MD.INI's from the retail folder (asked for
// only then); nothing when neither exists. Fails with the folder's error, the
// system's text, or "settings too large" for a file over the write limit,
// which is refused without reading it.
Result<std::optional<Bytes>> read_engine_settings(
    const Result<std::string>& folder,
    const std::function<std::optional<std::filesystem::path>()>& retail_folder);

// Replaces QELM.INI (under its existing spelling) through a side file of this
// write's own (QELM.INI.launcher, a unique part, .part) and a rename, creating
// the folder first. The size is checked before anything else ("settings too
// large"); a failed rename removes the side file and leaves the old QELM.INI.
Status write_engine_settings(const Bytes& bytes, const Result<std::string>& folder);

}  // namespace qelm::content
