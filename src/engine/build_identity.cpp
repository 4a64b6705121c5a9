/*
 * Turns the engine's build description into a short identity. qelm_build_identity gathers the
 * configured executable, the engine beside the launcher and the launcher's own folder;
 * read_build_description chooses the file from these, and build_identity_from_description parses
 * its text. A file that cannot be read becomes empty text, which parses to "unknown", so no step
 * needs an error path.
 */
#include "engine/build_identity.h"

#include <algorithm>
#include <vector>

#include "content/launcher_settings.h"
#include "content/unicode_text.h"
#include "platform/engine_location.h"
#include "platform/whole_file.h"
#include "shell/app.h"

namespace qelm::engine {
namespace {

constexpr std::size_t revision_length = 12;

std::optional<std::string> read_utf8_file(const std::filesystem::path& file) {
    auto content = platform::read_file_whole(file);
    if (!content) return std::nullopt;
    std::string text(content->begin(), content->end());
    // Invalid UTF-8 counts like a missing file, so the caller goes on to its next place.
    if (!content::is_valid_utf8(text)) return std::nullopt;
    return text;
}

// The folder that holds the executable. A bare relative name lies in the
// current folder, where a launch finds it too; a path that names no file has
// no folder.
std::optional<std::filesystem::path> folder_of(const std::filesystem::path& file) {
    if (!file.has_filename()) return std::nullopt;
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

// The exclusions compare the whole name: --fast is dropped, --fast-math is kept. --Debug and --a=b
// fail on their characters.
std::optional<std::string> filter_build_option(std::string_view token) {
    if (!token.starts_with("--")) return std::nullopt;
    std::string_view name = token.substr(2);
    for (std::string_view excluded : {"dev", "fast", "profile", "release"})
        if (name == excluded) return std::nullopt;
    for (char c : name) {
        const bool allowed = c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
        if (!allowed) return std::nullopt;
    }
    return std::string(name);
}

std::string build_identity_from_description(std::string_view description) {
    std::string revision = "unknown";
    std::vector<std::string> names;
    for (std::string_view line : content::split_lines(description)) {
        // Later lines win: a second Revision replaces the first, and a second Options line starts
        // the names afresh.
        if (line.starts_with("Revision:")) {
            // The 9 here and the 8 below are the lengths of the two labels.
            std::string_view value = content::trim_unicode_whitespace(line.substr(9));
            revision = std::string(content::first_characters(value, revision_length));
        } else if (line.starts_with("Options:")) {
            names.clear();
            for (std::string_view token : content::split_unicode_whitespace(line.substr(8)))
                if (auto name = filter_build_option(token)) names.push_back(std::move(*name));
        }
    }
    // Sorting makes the identity independent of the order of the options; duplicates stay.
    // Revision 0123456789abcdef with --release --lto --avx gives 0123456789ab.avx.lto.
    std::stable_sort(names.begin(), names.end());
    std::string identity = revision;
    for (const std::string& name : names) identity += "." + name;
    return identity;
}

std::string read_build_description(const std::optional<std::filesystem::path>& executable,
                                   const std::optional<std::filesystem::path>& beside_launcher,
                                   const std::optional<std::filesystem::path>& resource_folder) {
    if (!executable) return {};
    auto folder = folder_of(*executable);
    if (!folder) return {};
    if (auto text = read_utf8_file(*folder / "build-info.txt")) return *text;
    // The resource folder describes only the engine beside the launcher; for another engine it
    // would name the wrong build. The paths themselves are compared, so a different spelling of
    // the same file does not match.
    if (beside_launcher && *beside_launcher == *executable && resource_folder)
        if (auto text = read_utf8_file(*resource_folder / "build-info.txt")) return *text;
    return {};
}

CommandResult qelm_build_identity(CommandContext& context) {
    const auto settings = content::read_launcher_settings(context.app.paths());
    const auto& self = context.app.paths().executable;
    // The launcher's resources sit in the folder of its own executable.
    std::optional<std::filesystem::path> resources;
    if (self && self->has_parent_path()) resources = self->parent_path();
    return Json(build_identity_from_description(read_build_description(
        settings.executable, platform::engine_beside_launcher_path(context.app.paths()), resources)));
}

}  // namespace qelm::engine
