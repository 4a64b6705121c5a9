#include "commands/save_file.h"

#include <filesystem>

#include "platform/path_style.h"
#include "platform/path_text.h"
#include "platform/whole_file.h"
#include "shell/app.h"

namespace qelm::ipc {

namespace {

CommandResult save_to(const std::optional<std::string>& chosen, const Bytes& bytes) {
    if (!chosen || chosen->empty()) return Json(false);
    // The system's own rule of what is absolute: a network path such as
    // \\server\share\x.json is a place to save to on Windows.
    if (!platform::is_absolute_path(*chosen, platform::native_path_style)) return Json(false);
    std::filesystem::path path = platform::path_from_utf8(*chosen);
    if (!path.has_filename()) return Json(false);
    Status written = platform::write_file_whole(path, bytes);
    if (!written) return pass_on(written);
    return Json(true);
}

}  // namespace

DeferredResult qelm_save_file(CommandContext& context, std::string name, Bytes bytes) {
    shell::App& app = context.app;
    ipc::Runtime& runtime = context.runtime;
    return DeferredWork([&app, &runtime, name = std::move(name), bytes = std::move(bytes)](Answer answer) mutable {
        app.choose_save_path(name, [&runtime, bytes = std::move(bytes), answer](std::optional<std::string> chosen) mutable {
            // The choice arrives on the main loop; a large file is written on the
            // blocking pool so the window keeps running, and the answer follows the write.
            runtime.run_blocking([chosen = std::move(chosen), bytes = std::move(bytes), answer]() {
                answer(save_to(chosen, bytes));
            });
        });
    });
}

}  // namespace qelm::ipc
