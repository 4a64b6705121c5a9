#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "platform/posix/descriptor.h"
#include "platform/posix/exit_status.h"
#include "platform/posix/spawn_setup.h"
#include "platform/process.h"
#include "platform/whole_file.h"

extern char** environ;

namespace qelm::platform {
namespace {

using posix::Descriptor;
using posix::make_pipe;
using posix::SpawnActions;
using posix::SpawnAttributes;

class PipeReader : public ReadStream {
public:
    explicit PipeReader(Descriptor fd) : fd_(std::move(fd)) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        for (;;) {
            ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) return fail_system(errno_text(errno));
        }
    }

private:
    Descriptor fd_;
};

// A child of this process. The owner serialises every call (the engine slot's
// mutex does so for the engine).
class PosixChild : public ChildProcess {
public:
    PosixChild(pid_t pid, Descriptor out, Descriptor err)
        : pid_(pid), stdout_(std::make_unique<PipeReader>(std::move(out))),
          stderr_(std::make_unique<PipeReader>(std::move(err))) {}

    ~PosixChild() override {
        // Reap a child that has ended so that it leaves no zombie; a child
        // still running is left alone, as the engine outlives the launcher.
        if (!exit_code_) ::waitpid(pid_, nullptr, WNOHANG);
    }

    Result<std::optional<int>> try_wait() override {
        if (exit_code_) return exit_code_;
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(pid_, &status, WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return fail_system(errno_text(errno));
        if (got == 0) return std::optional<int>();
        exit_code_ = exit_code_of(status);
        return exit_code_;
    }

    // The whole process group: the child leads a group of its own, so the
    // processes it started die with it and none keeps its pipes open.
    Status terminate() override {
        if (exit_code_) return {};  // already reaped: the id may belong to another process now
        if (::kill(-pid_, SIGKILL) != 0 && ::kill(pid_, SIGKILL) != 0) return fail_system(errno_text(errno));
        terminated_ = true;
        return {};
    }

    std::unique_ptr<ReadStream> take_stdout() override { return std::move(stdout_); }
    std::unique_ptr<ReadStream> take_stderr() override { return std::move(stderr_); }

private:
    // A process that we killed reports 1, as a terminated engine does
    // everywhere; every other end is read as shells read it.
    int exit_code_of(int status) const {
        if (terminated_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return 1;
        return posix::exit_code_of(status);
    }

    pid_t pid_;
    std::unique_ptr<ReadStream> stdout_;
    std::unique_ptr<ReadStream> stderr_;
    std::optional<int> exit_code_;
    bool terminated_ = false;
};

}  // namespace

std::vector<std::string> own_environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
    return entries;
}

Result<std::unique_ptr<ChildProcess>> start_with_piped_output(const ProcessStart& start) {
    auto out = make_pipe();
    if (!out) return pass_on(out);
    auto err = make_pipe();
    if (!err) return pass_on(err);

    SpawnActions actions;
    if (actions.error()) return fail_system(errno_text(actions.error()));
    // dup2 onto 1 and 2 clears close-on-exec on the copies only.
    if (int e = posix_spawn_file_actions_adddup2(actions.get(), out->write_end.get(), STDOUT_FILENO)) return fail_system(errno_text(e));
    if (int e = posix_spawn_file_actions_adddup2(actions.get(), err->write_end.get(), STDERR_FILENO)) return fail_system(errno_text(e));
    // Nothing else the launcher holds open reaches the engine, also what a
    // library opened without close-on-exec.
    if (int e = posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1)) return fail_system(errno_text(e));
    if (!start.working_folder.empty()) {
        if (int e = posix_spawn_file_actions_addchdir_np(actions.get(), start.working_folder.c_str()))
            return fail_system(errno_text(e));
    }
    // A process group of its own, which terminate() ends as a whole.
    SpawnAttributes attributes;
    if (attributes.error()) return fail_system(errno_text(attributes.error()));
    if (int e = posix_spawnattr_setpgroup(attributes.get(), 0)) return fail_system(errno_text(e));
    if (int e = posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP)) return fail_system(errno_text(e));

    std::vector<std::string> arguments;
    arguments.push_back(start.program.string());
    arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment = child_environment(own_environment());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int spawned = posix_spawn(&pid, start.program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
    if (spawned != 0) return fail_system(errno_text(spawned));

    // The child holds its copies of the write ends; ours close with the pipes.
    std::unique_ptr<ChildProcess> child =
        std::make_unique<PosixChild>(pid, std::move(out->read_end), std::move(err->read_end));
    return child;
}

}  // namespace qelm::platform

namespace qelm::platform {

std::vector<std::filesystem::path> working_folders_of_own_processes() {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    std::filesystem::directory_iterator processes("/proc", error);
    if (error) return folders;
    for (auto it = processes; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code link_error;
        auto folder = std::filesystem::read_symlink(it->path() / "cwd", link_error);
        if (!link_error) folders.push_back(folder);
    }
    return folders;
}

std::optional<EntryFacts> entry_facts(const std::filesystem::path& entry) {
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return std::nullopt;
    EntryFacts facts;
    facts.is_link = S_ISLNK(info.st_mode);
    facts.is_folder = S_ISDIR(info.st_mode);
    facts.owned_by_user = info.st_uid == ::geteuid();
    const struct timespec& newest =
        (info.st_ctim.tv_sec > info.st_mtim.tv_sec ||
         (info.st_ctim.tv_sec == info.st_mtim.tv_sec && info.st_ctim.tv_nsec > info.st_mtim.tv_nsec))
            ? info.st_ctim
            : info.st_mtim;
    auto since_epoch = std::chrono::seconds(newest.tv_sec) + std::chrono::nanoseconds(newest.tv_nsec);
    auto system_time = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
    facts.last_change = std::filesystem::file_time_type::clock::from_sys(system_time);
    return facts;
}

}  // namespace qelm::platform
