#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/process.h"
#include "platform/win32/handle_reader.h"
#include "platform/win32/spawn_win32.h"

namespace qelm::platform {
namespace win32 {

Result<std::size_t> HandleReader::read(std::span<char> buffer) {
    DWORD got = 0;
    DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1 << 30));
    if (ReadFile(handle_.get(), buffer.data(), wanted, &got, nullptr)) return std::size_t{got};
    DWORD error = GetLastError();
    // The child closed its end: the end of the stream.
    if (error == ERROR_BROKEN_PIPE) return std::size_t{0};
    return fail_system(error_text(error));
}

}  // namespace win32

namespace {

using win32::Handle;

class Win32Child : public ChildProcess {
public:
    Win32Child(win32::Spawned spawned, Handle job)
        : process_(std::move(spawned.process)), job_(std::move(job)),
          stdout_(std::make_unique<win32::HandleReader>(std::move(spawned.output))),
          stderr_(std::make_unique<win32::HandleReader>(std::move(spawned.errors))) {}

    Result<std::optional<int>> try_wait() override {
        DWORD waited = WaitForSingleObject(process_.get(), 0);
        if (waited == WAIT_TIMEOUT) return std::optional<int>();
        if (waited != WAIT_OBJECT_0) return fail(win32::last_error_text());
        DWORD code = 0;
        if (!GetExitCodeProcess(process_.get(), &code)) return fail(win32::last_error_text());
        // An exception status such as 0xC0000005 reads as a negative number.
        return std::optional<int>(static_cast<std::int32_t>(code));
    }

    // The whole job: the processes the engine started end with it, and none
    // keeps its pipes open.
    Status terminate() override {
        if (job_ && TerminateJobObject(job_.get(), 1)) return {};
        if (TerminateProcess(process_.get(), 1)) return {};
        DWORD error = GetLastError();
        // Denied for a process that has already ended: nothing left to stop.
        if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return {};
        return fail(win32::error_text(error));
    }

    std::unique_ptr<ReadStream> take_stdout() override { return std::move(stdout_); }
    std::unique_ptr<ReadStream> take_stderr() override { return std::move(stderr_); }

private:
    Handle process_;
    Handle job_;
    std::unique_ptr<ReadStream> stdout_;
    std::unique_ptr<ReadStream> stderr_;
};

bool holds_packaging_variable(const std::vector<std::string>& own, const std::vector<std::string>& kept) {
    return own.size() != kept.size();
}

}  // namespace

std::vector<std::string> own_environment() {
    std::vector<std::string> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return entries;
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1)
        entries.push_back(win32::narrow(entry));
    FreeEnvironmentStringsW(block);
    return entries;
}

Result<std::unique_ptr<ChildProcess>> start_with_piped_output(const ProcessStart& start) {
    win32::SpawnRequest request;
    request.program = start.program;
    request.arguments = start.arguments;
    request.working_folder = start.working_folder;
    // The environment is handed over as a block only when a variable has to
    // go; otherwise the child simply inherits the launcher's.
    auto own = own_environment();
    auto kept = child_environment(own);
    if (holds_packaging_variable(own, kept)) request.environment = std::move(kept);
    // Suspended until it is in its job, so nothing it starts escapes it.
    request.suspended = true;
    auto spawned = win32::spawn_with_pipes(request);
    if (!spawned) return Error{spawned.error()};
    Handle job = win32::job_holding(spawned->process.get());
    if (ResumeThread(spawned->thread.get()) == static_cast<DWORD>(-1)) {
        std::string error = win32::last_error_text();
        TerminateProcess(spawned->process.get(), 1);
        return fail(error);
    }
    spawned->thread.reset();
    std::unique_ptr<ChildProcess> child = std::make_unique<Win32Child>(std::move(*spawned), std::move(job));
    return child;
}

// Windows keeps a process's working folder open, so a running engine's folder
// cannot be removed anyway; the system offers no plain way to list other
// processes' folders.
std::vector<std::filesystem::path> working_folders_of_own_processes() { return {}; }

std::optional<EntryFacts> entry_facts(const std::filesystem::path& entry) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(entry.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    EntryFacts facts;
    facts.is_link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.is_folder = !facts.is_link && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The temporary-files folder is the user's own (inside the profile).
    facts.owned_by_user = true;
    auto ticks = [](const FILETIME& time) {
        return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    };
    std::uint64_t newest = std::max(ticks(data.ftLastWriteTime), ticks(data.ftCreationTime));
    // FILETIME counts 100 ns steps since 1601; the system clock since 1970.
    constexpr std::uint64_t epoch_difference = 116444736000000000ULL;
    std::int64_t since_1970 = static_cast<std::int64_t>(newest) - static_cast<std::int64_t>(epoch_difference);
    auto system_time = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>(since_1970)));
    facts.last_change = std::filesystem::file_time_type::clock::from_sys(system_time);
    return facts;
}

}  // namespace qelm::platform
