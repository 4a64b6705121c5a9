/*
 * Spawns a program with its standard output and error on two pipes, collects both until they
 * close, then waits for the exit code. The pipes are made first, the child's setup names their
 * write ends, and the parent drops its own copies after the spawn so that end of file can arrive.
 * One steady-clock deadline covers both reading and waiting; when it passes, the child's process
 * group is killed and the child is reaped.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/posix/descriptor.h"
#include "platform/posix/exit_status.h"
#include "platform/posix/spawn_setup.h"
#include "platform/run_capture.h"
#include "platform/whole_file.h"

extern char** environ;

namespace qelm::platform {
namespace {

using posix::Descriptor;
using posix::exit_code_of;
using posix::make_pipe;
using Clock = std::chrono::steady_clock;

int wait_blocking(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Kills the child's whole process group: it runs in a group of its own, so
// helpers it started die with it and cannot hold the pipes open.
void kill_group(pid_t pid) { ::kill(-pid, SIGKILL); }

}  // namespace

Result<CapturedRun> run_and_capture(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments,
                                    std::optional<std::chrono::milliseconds> time_limit) {
    auto output = make_pipe();
    if (!output) return Error{output.error()};
    auto errors = make_pipe();
    if (!errors) return Error{errors.error()};

    posix::SpawnActions actions;
    if (actions.error()) return fail_system(errno_text(actions.error()));
    // The child carries out these actions in the order added. The write ends are copied onto 1 and
    // 2 before the descriptors from 3 up are closed, since that last step also closes the
    // originals.
    if (int e = posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0)) return fail_system(errno_text(e));
    if (int e = posix_spawn_file_actions_adddup2(actions.get(), output->write_end.get(), STDOUT_FILENO)) return fail_system(errno_text(e));
    if (int e = posix_spawn_file_actions_adddup2(actions.get(), errors->write_end.get(), STDERR_FILENO)) return fail_system(errno_text(e));
    if (int e = posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1)) return fail_system(errno_text(e));
    posix::SpawnAttributes attributes;
    if (attributes.error()) return fail_system(errno_text(attributes.error()));
    // A spawned program inherits its parent's signal mask and ignored signals. This one starts
    // with nothing blocked and with SIGPIPE back at its default.
    sigset_t no_signals, default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    if (int e = posix_spawnattr_setflags(attributes.get(),
                                         POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF))
        return fail_system(errno_text(e));
    // Group 0 asks for a new group whose id is the child's own pid, which is what lets kill_group
    // address it as -pid.
    if (int e = posix_spawnattr_setpgroup(attributes.get(), 0)) return fail_system(errno_text(e));
    if (int e = posix_spawnattr_setsigmask(attributes.get(), &no_signals)) return fail_system(errno_text(e));
    if (int e = posix_spawnattr_setsigdefault(attributes.get(), &default_signals)) return fail_system(errno_text(e));

    std::vector<std::string> argv_text;
    argv_text.reserve(arguments.size() + 1);
    argv_text.push_back(program.string());
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    // argv only points into argv_text, so argv_text must not change once the pointers are taken.
    std::vector<char*> argv;
    for (auto& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the program is never looked up on PATH.
    int spawned = ::posix_spawn(&pid, argv_text.front().c_str(), actions.get(), attributes.get(),
                                argv.data(), environ);
    // posix_spawn returns its error code rather than setting errno.
    if (spawned != 0) return fail_system(errno_text(spawned));
    // While the parent still held a write end, read could not report end of file on that stream
    // and the loop below would not finish.
    output->write_end.reset();
    errors->write_end.reset();

    CapturedRun run;
    const bool limited = time_limit.has_value();
    const Clock::time_point deadline =
        Clock::now() + time_limit.value_or(std::chrono::milliseconds::zero());
    auto passed = [&] { return limited && Clock::now() >= deadline; };
    // The timeout for poll, where -1 waits without end. Rounding up keeps a remainder of 0.4 ms
    // from becoming 0 and spinning. One wait is at most 60 seconds, so a 90-second limit on a
    // silent program takes two rounds.
    auto remaining_ms = [&]() -> int {
        if (!limited) return -1;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        return left.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), 60'000)) : 0;
    };

    Descriptor* streams[2] = {&output->read_end, &errors->read_end};
    std::string* sinks[2] = {&run.standard_output, &run.standard_error};
    char buffer[65536];
    while (streams[0]->open() || streams[1]->open()) {
        if (passed()) {
            run.timed_out = true;
            break;
        }
        pollfd polls[2];
        nfds_t count = 0;
        // Leads from a slot in polls back to its stream, because a closed stream gets no slot:
        // with only standard error open, slot 0 maps to index 1.
        int which[2];
        for (int i = 0; i < 2; ++i) {
            if (!streams[i]->open()) continue;
            polls[count] = {streams[i]->get(), POLLIN, 0};
            which[count++] = i;
        }
        int ready = ::poll(polls, count, remaining_ms());
        if (ready < 0 && errno != EINTR) {
            // Stop reading; closing the pipes keeps the program from blocking
            // on a full one while it is waited for.
            streams[0]->reset();
            streams[1]->reset();
            break;
        }
        for (nfds_t p = 0; ready > 0 && p < count; ++p) {
            // A hang-up without POLLIN is read too; the read then gives 0 and the stream is closed
            // below.
            if (polls[p].revents == 0) continue;
            ssize_t got = ::read(polls[p].fd, buffer, sizeof buffer);
            if (got > 0) sinks[which[p]]->append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR) streams[which[p]]->reset();
        }
    }

    // Both streams are closed: wait for the exit, still within the limit.
    while (!run.timed_out) {
        int status = 0;
        // A program can close both outputs and run on. With a limit the exit is checked every 5 ms
        // so that the deadline is noticed; without one waitpid blocks.
        pid_t done = ::waitpid(pid, &status, limited ? WNOHANG : 0);
        if (done == pid) {
            run.exit_code = exit_code_of(status);
            return run;
        }
        if (done < 0 && errno != EINTR) return fail_system(errno_text(errno));
        if (passed()) run.timed_out = true;
        else if (limited && done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reached only after a timeout. The output read so far is kept and exit_code stays empty.
    kill_group(pid);
    wait_blocking(pid);
    return run;
}

}  // namespace qelm::platform
