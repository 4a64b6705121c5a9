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
    return DeferredWork([&app, name = std::move(name), bytes = std::move(bytes)](Answer answer) mutable {
        app.choose_save_path(name, [bytes = std::move(bytes), answer](std::optional<std::string> chosen) {
            answer(save_to(chosen, bytes));
        });
    });
}

}  // namespace qelm::ipc
