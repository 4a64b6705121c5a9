#include "engine/engine_log.h"

#include <deque>

#include "content/unicode_text.h"
#include "platform/path_text.h"
#include "platform/whole_file.h"

namespace qelm::engine {

std::string redact_log_line(std::string_view line) {
    const std::string lowered = content::ascii_lower(line);
    for (std::string_view word : {"token", "bearer", "password"})
        if (lowered.find(word) != std::string::npos) return std::string(removed_line_text);
    return std::string(line);
}

Result<std::filesystem::path> log_folder(shell::App& app) {
    const auto& folder = app.paths().log_dir;
    if (auto created = platform::create_folders(folder); !created) return pass_on(created);
    return folder;
}

void EngineLog::write_line(std::string_view line) {
    std::string text = redact_log_line(line);
    text += '\n';
    std::lock_guard lock(mutex_);
    // The whole line under the lock, so the other pump never splits it.
    if (file_) (void)file_->write_all(text);
}

std::shared_ptr<EngineLog> start_run_log(shell::App& app) {
    auto folder = log_folder(app);
    if (!folder) return std::make_shared<EngineLog>();
    std::error_code ignored;
    std::filesystem::rename(*folder / "engine.log", *folder / "engine.previous.log", ignored);
    auto file = platform::OutputFile::create_truncated(*folder / "engine.log");
    if (!file) return std::make_shared<EngineLog>();
    return std::make_shared<EngineLog>(std::move(*file));
}

std::string last_log_lines(std::string_view content, std::uint64_t lines) {
    std::string text = content::lossy_utf8(content);
    std::deque<std::string_view> kept;
    std::string_view rest = text;
    while (!rest.empty() && lines > 0) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        kept.push_back(line);
        if (kept.size() > lines) kept.pop_front();
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::string joined;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) joined += '\n';
        joined += kept[i];
    }
    return joined;
}

CommandResult qelm_engine_log(CommandContext& context, std::uint64_t lines) {
    auto folder = log_folder(context.app);
    if (!folder) return pass_on(folder);
    // One byte more than the tail: when it is there, the tail may begin
    // inside a line, which is then left out as not whole.
    auto bytes = platform::read_file_tail(*folder / "engine.log", engine_log_tail_bytes + 1);
    if (!bytes) return Json("");
    std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (bytes->size() > engine_log_tail_bytes) {
        auto first_end = content.find('\n');
        content.remove_prefix(first_end == std::string_view::npos ? content.size() : first_end + 1);
    }
    return Json(last_log_lines(content, lines));
}

CommandResult qelm_open_logs(CommandContext& context) {
    auto folder = log_folder(context.app);
    if (!folder) return pass_on(folder);
    // As UTF-8 text: on Windows path::string() would go through the ANSI code
    // page, which cannot hold every user name in the folder's path.
    if (auto opened = context.app.open_with_system(platform::path_display_text(*folder)); !opened)
        return pass_on(opened);
    return Json(nullptr);
}

}  // namespace qelm::engine
