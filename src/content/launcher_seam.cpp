// What the other content and engine parts need of the launcher settings,
// forwarded to the launcher settings module.
#include "content/launcher_seam.h"

#include "content/launcher_settings.h"
#include "platform/engine_location.h"

namespace qelm::content::seam {

std::optional<std::filesystem::path> engine_beside_launcher(const shell::App& app) {
    return platform::engine_beside_launcher_path(app.paths());
}

EffectiveSettings read_effective_settings(const shell::App& app) {
    Settings settings = read_launcher_settings(app.paths());
    return {settings.executable, settings.retail};
}

bool is_retail_folder(const std::filesystem::path& folder) { return content::is_retail_folder(folder); }

}  // namespace qelm::content::seam
