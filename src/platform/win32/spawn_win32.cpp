#include "platform/win32/spawn_win32.h"

#include <memory>

#include "platform/command_line.h"
#include "platform/path_text.h"

namespace qelm::platform::win32 {
namespace {

// An inheritable copy of a handle, closed again once the child has started.
Result<Handle> inheritable_copy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return fail_system(last_error_text());
    return Handle(copy);
}

struct Pipe {
    Handle read_end;
    Handle write_end;  // inheritable, for the child
};

// Both ends are made without inheritance; only a copy of the write end is
// inheritable, and it lives only until the child has started, so that no
// other process started meanwhile can hold the pipe open.
Result<Pipe> make_pipe() {
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return fail_system(last_error_text());
    Pipe pipe{Handle(read_end), Handle()};
    Handle own_write(write_end);
    auto copy = inheritable_copy(own_write.get());
    if (!copy) return Error{copy.error()};
    pipe.write_end = std::move(*copy);
    return pipe;
}

Result<Handle> null_input() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) return fail_system(last_error_text());
    return Handle(nul);
}

// The launcher's own standard input when it has one; a launcher started
// without a console has none, and neither has its child then.
Handle inherited_input() {
    HANDLE own = GetStdHandle(STD_INPUT_HANDLE);
    if (!own || own == INVALID_HANDLE_VALUE) return Handle();
    auto copy = inheritable_copy(own);
    return copy ? std::move(*copy) : Handle();
}

// "NAME=value" entries as a UTF-16 environment block.
std::wstring environment_block(const std::vector<std::string>& entries) {
    std::wstring block;
    for (const auto& entry : entries) {
        block += widen(entry);
        block += L'\0';
    }
    if (entries.empty()) block += L'\0';
    block += L'\0';
    return block;
}

class AttributeList {
public:
    explicit AttributeList(DWORD count) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, count, 0, &size);
        storage_ = std::make_unique<char[]>(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!InitializeProcThreadAttributeList(list_, count, 0, &size)) list_ = nullptr;
    }
    ~AttributeList() {
        if (list_) DeleteProcThreadAttributeList(list_);
    }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::unique_ptr<char[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

Result<Spawned> spawn_with_pipes(const SpawnRequest& request) {
    const std::string program = path_display_text(request.program);
    auto line = windows_command_line(program, request.arguments);
    if (!line) return Error{line.error()};
    std::wstring command_line = widen(*line);

    auto output = make_pipe();
    if (!output) return Error{output.error()};
    auto errors = make_pipe();
    if (!errors) return Error{errors.error()};
    Handle input;
    if (request.no_input) {
        auto nul = null_input();
        if (!nul) return Error{nul.error()};
        input = std::move(*nul);
    } else {
        input = inherited_input();
    }

    // Only these handles reach the child, whatever else is inheritable.
    std::vector<HANDLE> inherited{output->write_end.get(), errors->write_end.get()};
    if (input) inherited.push_back(input.get());
    AttributeList attributes(1);
    if (!attributes.get() ||
        !UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                   nullptr))
        return fail_system(last_error_text());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output->write_end.get();
    startup.StartupInfo.hStdError = errors->write_end.get();
    startup.lpAttributeList = attributes.get();

    // EXTENDED_STARTUPINFO_PRESENT and CREATE_UNICODE_ENVIRONMENT only say
    // how the arguments are given; they change nothing about the child.
    DWORD flags = EXTENDED_STARTUPINFO_PRESENT;
    if (request.no_window) flags |= CREATE_NO_WINDOW;
    if (request.suspended) flags |= CREATE_SUSPENDED;
    std::wstring environment;
    if (request.environment) {
        environment = environment_block(*request.environment);
        flags |= CREATE_UNICODE_ENVIRONMENT;
    }
    const std::wstring application = request.program.wstring();
    const std::wstring folder = request.working_folder.wstring();

    PROCESS_INFORMATION started{};
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        request.environment ? environment.data() : nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started))
        return fail_system(last_error_text());
    return Spawned{Handle(started.hProcess), Handle(started.hThread), std::move(output->read_end),
                   std::move(errors->read_end)};
}

Handle job_holding(HANDLE process) {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (job && !AssignProcessToJobObject(job.get(), process)) job.reset();
    return job;
}

}  // namespace qelm::platform::win32
