#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "update/updater.h"

extern char** environ;

namespace qelm::update {
namespace {

Status write_all(int fd, const Bytes& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t step = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (step < 0) {
            if (errno == EINTR) continue;
            return fail_system(std::strerror(errno));
        }
        written += static_cast<std::size_t>(step);
    }
    return {};
}

}  // namespace

// The package is the installer: it is written, executable by its owner only,
// into a new folder that only this user can enter, and started in a session
// of its own so that it outlives the launcher, which then ends.
Status start_installer(const Bytes& package, const std::filesystem::path& temp_dir) {
    std::string folder = (temp_dir / "qelm80z-update-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return fail_system(std::strerror(errno));
    std::string program = folder + "/qelm80z-update";
    auto remove_folder = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    };

    int fd = ::open(program.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) {
        std::string text = std::strerror(errno);
        remove_folder();
        return fail(text);
    }
    Status written = write_all(fd, package);
    if (::close(fd) != 0 && written) written = fail_system(std::strerror(errno));
    if (!written) {
        remove_folder();
        return written;
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        remove_folder();
        return fail_system(std::strerror(error));
    }
    return {};
}

}  // namespace qelm::update
