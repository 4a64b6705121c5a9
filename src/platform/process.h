// Starting the engine with its output piped back to the launcher.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/child_process.h"
#include "base/result.h"
#include "platform/engine_location.h"

namespace qelm::platform {

struct ProcessStart {
    std::filesystem::path program;
    std::vector<std::string> arguments;  // without the program itself
    std::filesystem::path working_folder;
};

// Starts the program in its working folder with standard output and standard
// error each connected to a new pipe and standard input inherited. The child
// gets the launcher's environment without the packaging variables (see
// child_environment). The pipe ends are opened close-on-exec, so a process
// started at the same moment on another thread never inherits them.
// On failure the error is the operating system's text.
Result<std::unique_ptr<ChildProcess>> start_with_piped_output(const ProcessStart& start);

// The environment a started engine sees: the given entries ("NAME=value")
// without APPDIR and APPIMAGE, in their order. Windows compares variable
// names without regard to letter case, so there `AppDir` goes too.
std::vector<std::string> child_environment(const std::vector<std::string>& launcher_environment,
                                           OsFamily os = this_os);

// The launcher's own environment entries.
std::vector<std::string> own_environment();

// The working folders of the user's running processes, as far as the system
// tells them (on Linux, from /proc). Used to leave a running engine's folder
// alone.
std::vector<std::filesystem::path> working_folders_of_own_processes();

// What the start-up cleanup needs to know of a folder entry, without
// following a link.
struct EntryFacts {
    bool is_link = false;
    bool is_folder = false;
    bool owned_by_user = false;
    // The newest of the entry's change and modification times.
    std::filesystem::file_time_type last_change{};
};
std::optional<EntryFacts> entry_facts(const std::filesystem::path& entry);

}  // namespace qelm::platform
