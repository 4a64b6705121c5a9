/*
 * Holds a lock between processes as an exclusive lock on a disk file, kept for as long as the
 * FileLock object owns the open handle.
 */
#include "platform/file_lock.h"
#include "platform/process_identity.h"
#include "platform/win32/win32_text.h"

namespace qelm::platform {

std::uint64_t current_process_id() { return GetCurrentProcessId(); }

Result<FileLock> FileLock::acquire(const std::filesystem::path& lock_file) {
    // Sharing is fully open, so a second process can open the file too and meets the holder at
    // LockFileEx, not here.
    win32::Handle handle(CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
    if (!handle) return fail(win32::last_error_text());
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) return fail(win32::error_text(ERROR_INVALID_FUNCTION));
    OVERLAPPED whole{};
    // Without LOCKFILE_FAIL_IMMEDIATELY this call waits until the present holder lets go. The
    // range starts at offset 0 and spans the largest possible length, so even an empty file can be
    // locked.
    if (!LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        return fail(win32::last_error_text());
    // Ownership passes to the FileLock; otherwise the local handle would close on return and drop
    // the lock.
    return FileLock(handle.release());
}

FileLock::~FileLock() {
    // Closing the handle releases the lock.
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace qelm::platform
