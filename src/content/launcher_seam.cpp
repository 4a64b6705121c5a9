// Interim reading of launcher.json until the launcher settings module is in
// place; the functions then forward to it.
#include "content/launcher_seam.h"

#include <system_error>

#include "content/file_io.h"
#include "content/unicode_text.h"
#include "ipc/json.h"

namespace qelm::content::seam {
namespace {

// Compares byte by byte and folds only A-Z, so 'R' (82) becomes 'r' (114) while the bytes of a
// multi-byte UTF-8 character must match exactly.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// Gives nothing when the launcher's own path is unknown or has no parent. The error_code overload
// turns a failed lookup into false instead of an exception.
std::optional<std::filesystem::path> engine_beside_launcher(const shell::App& app) {
    const auto& self = app.paths().executable;
    if (!self || !self->has_parent_path()) return std::nullopt;
    std::filesystem::path engine = self->parent_path() / "qelm80z";
    std::error_code error;
    if (!std::filesystem::is_regular_file(engine, error)) return std::nullopt;
    return engine;
}

EffectiveSettings read_effective_settings(const shell::App& app) {
    EffectiveSettings settings;
    auto text = read_whole_file(app.paths().config_dir / "launcher.json");
    if (text) {
        // With exceptions turned off, malformed text yields a discarded value. It is not an
        // object, so both fields stay unset, just as when the file cannot be read.
        Json record = Json::parse(*text, nullptr, false);
        if (record.is_object()) {
            auto field = [&](const char* key) -> std::optional<std::filesystem::path> {
                auto found = record.find(key);
                // A missing key and a value that is not a string, null included, both leave the
                // field unset.
                if (found == record.end() || !found->is_string()) return std::nullopt;
                return path_from_utf8(found->get<std::string>());
            };
            settings.executable = field("executable");
            settings.retail = field("retail");
        }
    }
    // This must come after the file's fields are read, because the engine beside the launcher
    // overrides a stored executable.
    if (auto beside = engine_beside_launcher(app)) settings.executable = beside;
    return settings;
}

// A folder that cannot be opened sets the error and skips the loop, giving false. Only the entry's
// name counts, not whether it is a file.
bool is_retail_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::u8string name = entries->path().filename().u8string();
        if (ascii_equal_ignoring_case(
                std::string_view(reinterpret_cast<const char*>(name.data()), name.size()),
                "ra2md.mix"))
            return true;
    }
    return false;
}

}  // namespace qelm::content::seam
