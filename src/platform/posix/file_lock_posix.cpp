#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/file_lock.h"
#include "platform/posix/descriptor.h"
#include "platform/process_identity.h"

namespace qelm::platform {

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

Result<FileLock> FileLock::acquire(const std::filesystem::path& lock_file) {
    // Without blocking, so that a pipe of that name cannot hang the opener;
    // it is refused below.
    posix::Descriptor fd(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd.open()) return fail_system(errno_text(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail_system(errno_text(errno));
    if (!S_ISREG(info.st_mode)) return fail_system(errno_text(EINVAL));
    while (::flock(fd.get(), LOCK_EX) != 0)
        if (errno != EINTR) return fail_system(errno_text(errno));
    return FileLock(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd.release())));
}

FileLock::~FileLock() {
    if (!handle_) return;
    // Closing the descriptor releases the lock.
    ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(handle_)));
}

}  // namespace qelm::platform
