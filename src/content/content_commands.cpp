/*
 * Connects the page's commands to retail detection and the settings file, and turns their results
 * into what the page receives: text, bytes, null or an error.
 */
#include "content/content_commands.h"

#include "content/engine_settings.h"
#include "content/launcher_settings.h"
#include "content/retail_detection.h"
#include "shell/app.h"

namespace qelm::content {

PooledResult qelm_detect_retail(CommandContext&) {
    // The work captures nothing, so it does not depend on the context still existing when it runs.
    return BlockingWork([]() -> CommandResult {
        auto found = detect_retail_folder(is_retail_folder);
        return found ? Json(*found) : Json(nullptr);
    });
}

CommandResult qelm_read_settings(CommandContext& context) {
    // The retail folder is asked for only when the game data folder holds no settings file.
    auto settings = read_engine_settings(
        game_data_folder(native_path_style, platform::process_environment()),
        [&] { return read_launcher_settings(context.app.paths()).retail; });
    if (!settings) return Error{settings.error()};
    return *settings ? bytes_value(std::move(**settings)) : Json(nullptr);
}

CommandResult qelm_write_settings(CommandContext&, Bytes bytes) {
    auto written = write_engine_settings(
        bytes, game_data_folder(native_path_style, platform::process_environment()));
    if (!written) return Error{written.error()};
    return Json(nullptr);
}

}  // namespace qelm::content
