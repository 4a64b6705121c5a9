#include "content/launcher_settings.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "content/unicode_text.h"
#include "platform/engine_location.h"
#include "platform/file_lock.h"
#include "platform/path_text.h"
#include "platform/replace_file.h"
#include "platform/whole_file.h"

namespace qelm::content {
namespace {

namespace fs = std::filesystem;

// One writer of launcher.json at a time within the launcher; the lock file
// beside it does the same across launcher processes (a second desktop
// session of the same user).
std::mutex settings_lock;

// Far more than any record; a larger file is no settings file of ours.
constexpr std::uint64_t settings_read_limit = 1024 * 1024;

Result<platform::FileLock> lock_across_processes(const platform::AppPaths& paths) {
    if (auto created = platform::create_folders(paths.config_dir); !created) return pass_on(created);
    return platform::FileLock::acquire(paths.config_dir / "launcher.json.lock");
}

Result<std::string> json_string(const std::optional<fs::path>& value) {
    if (!value) return std::string("null");
    auto text = platform::path_to_utf8(*value);
    if (!text) return fail("path contains invalid UTF-8 characters");
    return nlohmann::json(*text).dump();
}

Status write_locked(const platform::AppPaths& paths, const Settings& settings) {
    auto text = serialize_launcher_settings(settings);
    if (!text) return pass_on(text);

    auto target = launcher_settings_path(paths);
    if (!target) return pass_on(target);
    // A side file and a rename, so a reader or a crash never meets half a file.
    return platform::write_file_replacing(*target, *text);
}

Settings read_file_settings(const platform::AppPaths& paths) {
    auto file = launcher_settings_path(paths);
    if (!file) return {};
    auto bytes = platform::read_file_whole(*file, {.limit = settings_read_limit});
    if (!bytes) return {};
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return parse_launcher_settings(text).value_or(Settings{});
}

}  // namespace

std::optional<Settings> parse_launcher_settings(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;  // the parser would skip it
    // The parser takes a NUL byte for the end of the text, which would let
    // anything after it through. JSON has no place for a raw NUL.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    std::set<std::string> keys;
    bool duplicate = false;
    auto watch_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1 &&
            !keys.insert(parsed.get<std::string>()).second)
            duplicate = true;
        return true;
    };
    nlohmann::json document = nlohmann::json::parse(text, watch_keys, false);
    if (document.is_discarded() || duplicate || !document.is_object()) return std::nullopt;

    Settings settings;
    auto take = [&](const char* key, std::optional<fs::path>& field) {
        auto found = document.find(key);
        if (found == document.end() || found->is_null()) return true;
        if (!found->is_string()) return false;
        const auto& path = found->get_ref<const std::string&>();
        // A path cannot hold NUL: such a value would be cut short on its way
        // to the system.
        if (path.find('\0') != std::string::npos) return false;
        field = platform::path_from_utf8(path);
        return true;
    };
    if (!take("executable", settings.executable) || !take("retail", settings.retail)) return std::nullopt;
    return settings;
}

Result<std::string> serialize_launcher_settings(const Settings& settings) {
    auto executable = json_string(settings.executable);
    if (!executable) return pass_on(executable);
    auto retail = json_string(settings.retail);
    if (!retail) return pass_on(retail);
    return "{\n  \"executable\": " + *executable + ",\n  \"retail\": " + *retail + "\n}";
}

Result<fs::path> launcher_settings_path(const platform::AppPaths& paths) {
    if (auto created = platform::create_folders(paths.config_dir); !created) return pass_on(created);
    return paths.config_dir / "launcher.json";
}

Settings read_launcher_settings(const platform::AppPaths& paths) {
    Settings settings = read_file_settings(paths);
    if (auto beside = platform::engine_beside_launcher_path(paths)) settings.executable = *beside;
    return settings;
}

Status write_launcher_settings(const platform::AppPaths& paths, const Settings& settings) {
    std::lock_guard lock(settings_lock);
    auto across = lock_across_processes(paths);
    if (!across) return pass_on(across);
    return write_locked(paths, settings);
}

Status update_launcher_settings(const platform::AppPaths& paths,
                                const std::function<void(Settings&)>& change) {
    std::lock_guard lock(settings_lock);
    auto across = lock_across_processes(paths);
    if (!across) return pass_on(across);
    Settings settings = read_launcher_settings(paths);
    change(settings);
    return write_locked(paths, settings);
}

bool is_retail_folder(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
    if (error) return false;
    constexpr std::string_view marker = "ra2md.mix";
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return false;
        if (equals_ignoring_ascii_case(platform::path_display_text(it->path().filename()), marker))
            return true;
    }
    return false;
}

}  // namespace qelm::content
