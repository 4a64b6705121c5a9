#include "content/content_commands.h"

#include "content/engine_settings.h"
#include "content/launcher_settings.h"
#include "content/retail_detection.h"
#include "ipc/blocking_job.h"

namespace qelm::content {

CommandResult qelm_detect_retail(CommandContext& context) {
    auto job = context.runtime.run_blocking([]() -> Result<std::optional<std::string>> {
        return detect_retail_folder(is_retail_folder);
    });
    auto found = ipc::wait_for_job(std::move(job));
    if (!found) return Error{found.error()};
    return *found ? Json(**found) : Json(nullptr);
}

CommandResult qelm_read_settings(CommandContext& context) {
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
