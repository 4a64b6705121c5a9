/*
 * Asks for a target path and writes the page's bytes there, answering true once written, false
 * when no usable path came back, and the system's error text when writing failed.
 */
#include "ipc/commands/save_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace qelm::ipc {
namespace {

// Creates or truncates the file and writes every byte; the text of the first
// system error otherwise.
Status write_whole_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail(std::strerror(errno));
    std::size_t written = 0;
    while (written < bytes.size()) {
        std::size_t step = std::fwrite(bytes.data() + written, 1, bytes.size() - written, file);
        if (step == 0) {
            // Saved before fclose, which may overwrite errno; EIO stands in for zero so the text
            // still names an error.
            int error = errno;
            std::fclose(file);
            return fail(std::strerror(error ? error : EIO));
        }
        written += step;
    }
    // Buffered bytes may reach the system only at close, so a full disk can show up here after
    // every fwrite succeeded.
    if (std::fclose(file) != 0) return fail(std::strerror(errno));
    return {};
}

}  // namespace

CommandResult qelm_save_file(CommandContext& context, std::string name, Bytes bytes) {
    std::optional<std::string> chosen = context.app.choose_save_path(name);
    if (!chosen || chosen->empty()) return Json(false);
    std::filesystem::path path(*chosen);
    if (!path.is_absolute() || !path.has_filename()) return Json(false);
    Status written = write_whole_file(path, bytes);
    if (!written) return fail(written.error());
    return Json(true);
}

}  // namespace qelm::ipc
