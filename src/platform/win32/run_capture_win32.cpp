#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/run_capture.h"
#include "platform/win32/handle_reader.h"
#include "platform/win32/spawn_win32.h"

namespace qelm::platform {
namespace {

using win32::Handle;

// Reads one stream to its end on a thread of its own, so that both streams
// are drained at the same time; `finished` is signalled when it is done.
class Drain {
public:
    Drain(Handle handle, std::string& sink) : finished_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        thread_ = std::thread([reader = win32::HandleReader(std::move(handle)), &sink,
                               finished = finished_.get()]() mutable {
            char buffer[65536];
            for (;;) {
                auto got = reader.read(buffer);
                if (!got || *got == 0) break;
                sink.append(buffer, *got);
            }
            SetEvent(finished);
        });
    }
    ~Drain() { join(); }
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;
    HANDLE finished() const { return finished_.get(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    Handle finished_;
    std::thread thread_;
};

void end_all(HANDLE job, HANDLE process) {
    if (!job || !TerminateJobObject(job, 1)) TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
}

}  // namespace

Result<CapturedRun> run_and_capture(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments,
                                    std::optional<std::chrono::milliseconds> time_limit) {
    win32::SpawnRequest request;
    request.program = program;
    request.arguments = arguments;
    request.no_input = true;
    request.no_window = true;
    request.suspended = true;  // joins the job before it runs
    auto spawned = win32::spawn_with_pipes(request);
    if (!spawned) return Error{spawned.error()};
    // A job holds the program and every process it starts, so that a run past
    // its time limit ends with all of them.
    Handle job = win32::job_holding(spawned->process.get());
    ResumeThread(spawned->thread.get());
    spawned->thread.reset();

    CapturedRun run;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + time_limit.value_or(std::chrono::milliseconds::zero());
    auto wait_ms = [&]() -> DWORD {
        if (!time_limit) return INFINITE;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? static_cast<DWORD>(std::min<long long>(left, 0x7FFFFFFF)) : 0;
    };
    HANDLE process = spawned->process.get();
    {
        Drain output(std::move(spawned->output), run.standard_output);
        Drain errors(std::move(spawned->errors), run.standard_error);
        // The streams end when the last process holding them has ended: the
        // program, or one it started and left behind.
        if (WaitForSingleObject(process, wait_ms()) == WAIT_TIMEOUT) {
            run.timed_out = true;
        } else if (output.finished() && errors.finished()) {
            HANDLE drains[2] = {output.finished(), errors.finished()};
            run.timed_out = WaitForMultipleObjects(2, drains, TRUE, wait_ms()) == WAIT_TIMEOUT;
        }
        if (run.timed_out) end_all(job.get(), process);
        output.join();
        errors.join();
    }
    if (run.timed_out) return run;
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) return fail(win32::last_error_text());
    run.exit_code = static_cast<std::int32_t>(code);
    return run;
}

}  // namespace qelm::platform
