/*
 * Finds, reads and replaces the engine's settings file in the user's game data folder. Reading
 * looks there first and falls back to the file in the retail folder; writing goes to the game data
 * folder alone. Both use the same size limit and the same case-insensitive lookup, so a write
 * targets the file that a read would have found there. The folder arrives as a Result, which lets
 * a failure of game_data_folder pass through to the caller.
 */
#include "content/engine_settings.h"

#include <system_error>

#include "content/unicode_text.h"
#include "platform/path_text.h"
#include "platform/replace_file.h"
#include "platform/whole_file.h"

namespace qelm::content {
namespace {

Result<std::optional<Bytes>> read_as_bytes(const std::filesystem::path& file) {
    // No larger than a write may make it: the page could not store it back.
    auto content = platform::read_file_whole(
        file, {.limit = engine_settings_limit, .too_large_text = "settings too large"});
    if (!content) return Error{content.error()};
    return std::optional<Bytes>(std::move(*content));
}

}  // namespace

Result<std::string> game_data_folder(PathStyle style, const platform::EnvLookup& env) {
    const bool windows = style == PathStyle::windows;
    // A relative value counts as unset: with XDG_DATA_HOME set to "data" the search goes on to
    // HOME.
    auto usable = [&](std::string_view name) -> std::optional<std::string> {
        auto value = env(name);
        if (value && is_absolute_path(*value, style)) return value;
        return std::nullopt;
    };
    if (auto local = usable(windows ? "LOCALAPPDATA" : "XDG_DATA_HOME"))
        return join_path(*local, "QELM80z", style);
    if (auto home = usable(windows ? "USERPROFILE" : "HOME"))
        return join_path(*home, windows ? "AppData/Local/QELM80z" : ".local/share/QELM80z", style);
    return fail("no user folder");
}

// An exact match returns at once. Otherwise the smallest name in byte order wins, so the choice
// does not hang on the order of the listing: of "Qelm.ini" and "qelm.ini" the first is taken, as
// "Q" sorts before "q". A folder that cannot be opened gives nullopt, just like one without a
// match.
std::optional<std::filesystem::path> find_file_ignoring_case(const std::filesystem::path& folder,
                                                             std::string_view name) {
    std::optional<std::filesystem::path> best;
    std::string best_name;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path& entry = entries->path();
        // A name that is not valid Unicode never matches.
        const auto converted = platform::path_to_utf8(entry.filename());
        if (!converted) continue;
        const std::string_view entry_name = *converted;
        if (!equals_ignoring_ascii_case(entry_name, name)) continue;
        std::error_code kind_error;
        if (!std::filesystem::is_regular_file(entry, kind_error)) continue;
        if (entry_name == name) return entry;
        if (!best || entry_name < best_name) {
            best = entry;
            best_name = std::string(entry_name);
        }
    }
    return best;
}

Result<std::optional<Bytes>> read_engine_settings(
    const Result<std::string>& folder,
    const std::function<std::optional<std::filesystem::path>()>& retail_folder) {
    if (!folder) return Error{folder.error()};
    // A file found here settles the result: if it is too large or cannot be read, the error is
    // returned and the retail file is not tried.
    if (auto settings = find_file_ignoring_case(path_from_utf8(*folder), engine_settings_name))
        return read_as_bytes(*settings);
    auto retail = retail_folder();
    if (!retail) return std::optional<Bytes>();
    if (auto fallback = find_file_ignoring_case(*retail, retail_settings_name))
        return read_as_bytes(*fallback);
    return std::optional<Bytes>();
}

Status write_engine_settings(const Bytes& bytes, const Result<std::string>& folder) {
    if (bytes.size() > engine_settings_limit) return fail("settings too large");
    if (!folder) return Error{folder.error()};
    const std::filesystem::path directory = path_from_utf8(*folder);
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return fail(error.message());

    // Keeping the spelling already on disk avoids a second file that differs only in case where
    // the file system tells them apart.
    const std::filesystem::path target =
        find_file_ignoring_case(directory, engine_settings_name)
            .value_or(directory / std::string(engine_settings_name));
    auto side = platform::SideFile::create(target, platform::FileAccess::shared,
                                           std::filesystem::path(engine_settings_side_name));
    if (!side) return pass_on(side);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A failed write returns here, so commit is reached only with the complete text written.
    if (auto written = side->write_all(text); !written) return written;
    return side->commit();
}

}  // namespace qelm::content
