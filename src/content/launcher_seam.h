// What retail detection, the engine settings file, the build identity and
// the probe need of the launcher settings: the effective engine and retail
// folder, the engine beside the launcher and the retail folder test.
#pragma once

#include <filesystem>
#include <optional>

#include "shell/app.h"

namespace qelm::content::seam {

struct EffectiveSettings {
    std::optional<std::filesystem::path> executable;  // the engine beside the launcher wins
    std::optional<std::filesystem::path> retail;
};

EffectiveSettings read_effective_settings(const shell::App& app);
std::optional<std::filesystem::path> engine_beside_launcher(const shell::App& app);
bool is_retail_folder(const std::filesystem::path& folder);

}  // namespace qelm::content::seam
