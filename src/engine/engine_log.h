// The engine log: engine.log in the log folder holds the current or last
// run's output, one redacted line per engine line; engine.previous.log holds
// the run before.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "ipc/command_context.h"
#include "platform/whole_file.h"
#include "shell/app.h"

namespace qelm::engine {

inline constexpr std::string_view removed_line_text = "[removed: this line may hold a credential]";

// The line as logged: the fixed notice when, ASCII letters lowered, it holds
// "token", "bearer" or "password" anywhere; else the line itself.
std::string redact_log_line(std::string_view line);

// The log folder, created with its parents.
Result<std::filesystem::path> log_folder(shell::App& app);

// One run's log file, shared by its two output pumps; closed when the last
// pump lets go of it. Holds no file when the log could not be made.
class EngineLog {
public:
    EngineLog() = default;
    explicit EngineLog(platform::OutputFile file) : file_(std::move(file)) {}
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    // Writes the redacted line and a line feed; errors are ignored.
    void write_line(std::string_view line);

private:
    std::mutex mutex_;
    std::optional<platform::OutputFile> file_;  // guarded by mutex_
};

// Moves engine.log to engine.previous.log (errors ignored) and opens a new,
// empty engine.log. An empty log when the folder or file cannot be made.
std::shared_ptr<EngineLog> start_run_log(shell::App& app);

// How much of the end of engine.log qelm_engine_log reads at most: the page
// asks for a tail, and the file may be any size.
inline constexpr std::uint64_t engine_log_tail_bytes = 8 * 1024 * 1024;

// The last `lines` lines of engine.log, decoded leniently.
std::string last_log_lines(std::string_view content, std::uint64_t lines);

CommandResult qelm_engine_log(CommandContext& context, std::uint64_t lines);
CommandResult qelm_open_logs(CommandContext& context);

}  // namespace qelm::engine
