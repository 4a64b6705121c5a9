// Process creation on Windows with the output piped back: CreateProcessW with
// a handle list, so that the child inherits the pipe ends meant for it and
// nothing else the launcher holds open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/win32/win32_text.h"

namespace qelm::platform::win32 {

struct SpawnRequest {
    std::filesystem::path program;
    std::vector<std::string> arguments;  // UTF-8, without the program itself
    std::filesystem::path working_folder;  // empty: the launcher's own
    // Environment entries ("NAME=value"); nothing: the launcher's own.
    std::optional<std::vector<std::string>> environment;
    bool no_input = false;   // standard input from NUL instead of the launcher's
    bool no_window = false;  // CREATE_NO_WINDOW: no console window for a console program
    bool suspended = false;  // the caller resumes the main thread
};

struct Spawned {
    Handle process;
    Handle thread;
    Handle output;  // read ends of the child's standard output and error
    Handle errors;
};

// The error is the system's text.
Result<Spawned> spawn_with_pipes(const SpawnRequest& request);

// A job that holds the (suspended) process and every process it starts, so
// that all of them end together; an empty handle when the system refuses.
Handle job_holding(HANDLE process);

}  // namespace qelm::platform::win32
