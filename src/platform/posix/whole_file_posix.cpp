/*
 * Reads and writes files through raw descriptors and turns errno into error text. Reads and writes
 * are repeated when a signal interrupts them, and a write loop goes on from where a short write
 * stopped. Owning objects close their descriptor on early returns, while a writer closes
 * explicitly where the result of the close matters. Files are opened close-on-exec so that a
 * program started meanwhile does not inherit them.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/descriptor.h"
#include "platform/whole_file.h"

namespace qelm::platform {
using posix::Descriptor;

std::string io_error_text(const std::error_code& error) { return error.message(); }

std::string errno_text(int error) { return std::string(strerror(error)); }

Status write_file_whole(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                        FileAccess access) {
    mode_t mode = access == FileAccess::owner_only ? 0600 : 0666;
    // O_TRUNC empties an existing file at once, so a later failure leaves it short;
    // write_file_replacing avoids that.
    Descriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (fd.get() < 0) return fail_system(errno_text(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return fail_system(errno_text(errno));
        }
        // A write may take fewer bytes than asked: if 4096 of 10000 are taken, the next round
        // starts at 4096 with 5904 left.
        done += static_cast<std::size_t>(wrote);
    }
    // Closed by hand because an error of a delayed write may surface only here; release keeps fd
    // from closing it again.
    if (::close(fd.release()) != 0) return fail_system(errno_text(errno));
    return {};
}

Status write_file_whole(const std::filesystem::path& file, std::string_view text, FileAccess access) {
    return write_file_whole(
        file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), access);
}

Result<InputFile> InputFile::open(const std::filesystem::path& file) {
    // Opened without blocking so that a pipe named like a file cannot hang us;
    // it is refused below as not regular.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.open()) return fail_system(errno_text(errno));
    struct stat info {};
    // The checks use the open descriptor, not the path, so the file checked is the one that will
    // be read.
    if (::fstat(fd.get(), &info) != 0) return fail_system(errno_text(errno));
    if (S_ISDIR(info.st_mode)) return fail_system(errno_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return fail_system(errno_text(EINVAL));
    // Non-blocking mode was wanted for the open alone, so it is taken off again before the first
    // read.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return InputFile(fd.release(), static_cast<std::uint64_t>(info.st_size));
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

// May give fewer bytes than the buffer holds; 0 for a non-empty buffer means end of file.
Result<std::size_t> InputFile::read(std::span<char> buffer) {
    for (;;) {
        ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return fail_system(errno_text(errno));
    }
}

Status InputFile::seek(std::uint64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return fail_system(errno_text(errno));
    return {};
}

Result<OutputFile> OutputFile::create_truncated(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail_system(errno_text(errno));
    return OutputFile(fd);
}

Result<OutputFile> OutputFile::create_new(const std::filesystem::path& file, FileAccess access) {
    mode_t mode = access == FileAccess::owner_only ? 0600 : 0666;
    // O_EXCL fails when the name exists, even as a dangling link. SideFile::create relies on this
    // to move on to another name.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return fail_system(errno_text(errno));
    return OutputFile(fd);
}

Status OutputFile::close() {
    if (fd_ < 0) return {};
    // fd_ becomes -1 before the close, so a second close() or the destructor cannot hit a number
    // the system has since given to another file.
    if (::close(std::exchange(fd_, -1)) != 0) return fail_system(errno_text(errno));
    return {};
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

Status OutputFile::write_all(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return fail_system(errno_text(errno));
        }
        done += static_cast<std::size_t>(wrote);
    }
    return {};
}

Result<bool> create_private_folder(const std::filesystem::path& folder) {
    // True means this call made the folder, false that the name was already there.
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    if (errno == EEXIST) return false;
    return fail_system(errno_text(errno));
}

}  // namespace qelm::platform
