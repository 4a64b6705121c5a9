/*
 * Reports whether the two paths in the launcher settings are usable, and lets the page change
 * them. Both commands write through update_launcher_settings, and the report calls
 * read_launcher_settings each time it runs. qelm_set_retail checks its folder before storing it,
 * whereas qelm_configure stores what the picker returned, so whether that path is usable shows in
 * the report.
 */
#include "content/status.h"

#include "content/launcher_settings.h"
#include "content/unicode_text.h"
#include "platform/engine_location.h"
#include "platform/path_text.h"
#include "shell/app.h"

namespace qelm::content {
namespace {

namespace fs = std::filesystem;

Json display_or_null(const std::optional<fs::path>& path) {
    return path ? Json(display_text(*path)) : Json(nullptr);
}

}  // namespace

CommandResult qelm_status(CommandContext& context) {
    const auto& paths = context.app.paths();
    Settings settings = read_launcher_settings(paths);
    std::error_code error;
    // The error_code overload gives false instead of throwing when the path cannot be examined.
    bool executable = settings.executable && fs::is_regular_file(*settings.executable, error);
    bool retail = settings.retail && is_retail_folder(*settings.retail);
    Json report = Json::object();
    report["executable"] = executable;
    report["retail"] = retail;
    // Both paths are reported even when their check failed; null means that nothing is stored.
    report["detail"] = display_or_null(settings.retail);
    report["engine_path"] = display_or_null(settings.executable);
    report["engine_bundled"] = platform::engine_beside_launcher_path(paths).has_value();
    // Whether the window can hide to the tray: without a host it minimizes instead.
    const shell::TrayIcon* tray = context.app.tray("main");
    report["tray_hosted"] = tray != nullptr && tray->hosted();
    return report;
}

CommandResult qelm_set_retail(CommandContext& context, std::string path) {
    const fs::path folder = platform::path_from_utf8(path);
    // A folder that fails the check is answered with false, not an error, and the stored one
    // stays.
    if (!is_retail_folder(folder)) return Json(false);
    auto stored = update_launcher_settings(context.app.paths(),
                                           [&](Settings& settings) { settings.retail = folder; });
    if (!stored) return pass_on(stored);
    return Json(true);
}

DeferredResult qelm_configure(CommandContext& context, std::string kind) {
    // Every other kind, even an unknown one, means the retail folder.
    bool executable = kind == "executable";
    shell::App& app = context.app;
    // The callback can run after this function has returned, so the flag is copied; app is held by
    // reference and must outlive the picker.
    return DeferredWork([&app, executable](Answer answer) {
        // On the main loop, once the user has chosen.
        auto store = [&app, executable, answer](std::optional<std::string> choice) {
            // A cancelled or empty choice changes nothing, yet gives the same null as a stored
            // one.
            if (!choice || choice->empty()) return answer(Json(nullptr));
            auto stored = update_launcher_settings(app.paths(), [&](Settings& settings) {
                (executable ? settings.executable : settings.retail) = platform::path_from_utf8(*choice);
            });
            if (!stored) return answer(pass_on(stored));
            answer(Json(nullptr));
        };
        if (executable) app.choose_file("", {}, std::move(store));
        else app.choose_folder("", std::move(store));
    });
}

}  // namespace qelm::content
