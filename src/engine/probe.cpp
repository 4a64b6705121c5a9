/*
 * Runs the engine once as a probe and turns the outcome into its standard output or a single error
 * text. The command reads the settings first, so a missing path fails before any job is made. The
 * job then holds its own copies of both paths and does the waiting away from the caller.
 */
#include "engine/probe.h"

#include "content/launcher_settings.h"
#include "content/unicode_text.h"
#include "platform/path_text.h"
#include "platform/run_capture.h"
#include "shell/app.h"

namespace qelm::engine {

std::string probe_timed_out_text(std::chrono::milliseconds time_limit) {
    const auto ms = time_limit.count();
    // 60000 ms reads "60 s", while 1500 ms stays "1500 ms" rather than being rounded.
    const std::string span = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s"
                                            : std::to_string(ms) + " ms";
    return "qelm80z did not answer the probe within " + span;
}

Result<std::string> run_engine_probe(const std::filesystem::path& engine,
                                     const std::filesystem::path& retail,
                                     std::chrono::milliseconds time_limit) {
    auto run = platform::run_and_capture(engine, {"--probe", "--ra2-dir", platform::path_display_text(retail)},
                                         time_limit);
    if (!run) return fail("cannot start qelm80z: " + run.error());
    // Tested before the exit code, so a probe stopped at the limit is reported as such and not by
    // whatever it had written to standard error.
    if (run->timed_out) return fail(probe_timed_out_text(time_limit));
    if (run->exit_code != 0) {
        const std::string text = content::lossy_utf8(run->standard_error);
        return fail(std::string(content::trim_unicode_whitespace(text)));
    }
    if (auto error = content::utf8_error(run->standard_output)) return fail(*error);
    return std::move(run->standard_output);
}

PooledResult qelm_probe(CommandContext& context) {
    const auto settings = content::read_launcher_settings(context.app.paths());
    if (!settings.executable) return fail("no executable configured");
    if (!settings.retail) return fail("no retail folder configured");
    return BlockingWork([engine = *settings.executable, retail = *settings.retail]() -> CommandResult {
        auto output = run_engine_probe(engine, retail, probe_time_limit);
        if (!output) return Error{output.error()};
        return Json(std::move(*output));
    });
}

}  // namespace qelm::engine
