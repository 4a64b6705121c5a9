// An exclusive lock held across processes on a lock file, released with the
// object: flock on POSIX, LockFileEx on Windows. Two objects of one process
// exclude each other as two processes do.
#pragma once

#include <filesystem>
#include <utility>

#include "base/result.h"

namespace qelm::platform {

class FileLock {
public:
    // Creates the lock file when missing (never through a link, and only a
    // regular file is taken) and waits for the lock. The error is the
    // system's text.
    static Result<FileLock> acquire(const std::filesystem::path& lock_file);
    FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(void* handle) : handle_(handle) {}
    void* handle_;  // the open lock file, as the platform keeps it
};

}  // namespace qelm::platform
