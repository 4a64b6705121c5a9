#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstring>

#include "platform/whole_file.h"
#include "platform/win32/win32_text.h"

namespace qelm::platform {
namespace {

using win32::Handle;

// Files are opened shared for reading, writing and deletion, so that the
// launcher never keeps another program (or itself) from a file it holds.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<Handle> create_for_writing(const std::filesystem::path& file) {
    Handle handle(CreateFileW(file.c_str(), GENERIC_WRITE, share_all, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return fail(win32::last_error_text());
    return handle;
}

Status write_all(HANDLE handle, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD step = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
        DWORD wrote = 0;
        if (!WriteFile(handle, data, step, &wrote, nullptr)) return fail(win32::last_error_text());
        data += wrote;
        size -= wrote;
    }
    return {};
}

}  // namespace

std::string io_error_text(const std::error_code& error) { return error.message(); }

std::string errno_text(int error) { return std::string(std::strerror(error)); }

// FileAccess::owner_only needs nothing more here: files are written in the
// user's profile, whose folders admit only the user (and the system).
Status write_file_whole(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                        FileAccess) {
    auto handle = create_for_writing(file);
    if (!handle) return Error{handle.error()};
    if (auto wrote = write_all(handle->get(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
        !wrote)
        return wrote;
    if (!CloseHandle(handle->release())) return fail(win32::last_error_text());
    return {};
}

Status write_file_whole(const std::filesystem::path& file, std::string_view text, FileAccess access) {
    return write_file_whole(
        file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), access);
}

// Kept as a C runtime descriptor, as on POSIX; not inherited by started
// processes.
Result<InputFile> InputFile::open(const std::filesystem::path& file) {
    // A folder cannot be opened this way and is refused by the system.
    Handle handle(CreateFileW(file.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return fail(win32::last_error_text());
    // Only files on disk: a pipe or a device is refused without blocking.
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) return fail(win32::error_text(ERROR_INVALID_FUNCTION));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle.get(), &size)) return fail(win32::last_error_text());
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_RDONLY | _O_BINARY);
    if (fd < 0) return fail_system(errno_text(errno));
    handle.release();  // now owned by the descriptor
    return InputFile(fd, static_cast<std::uint64_t>(size.QuadPart));
}

InputFile::~InputFile() {
    if (fd_ >= 0) _close(fd_);
}

Result<std::size_t> InputFile::read(std::span<char> buffer) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    DWORD step = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1 << 30));
    DWORD got = 0;
    if (!ReadFile(handle, buffer.data(), step, &got, nullptr)) return fail(win32::last_error_text());
    return static_cast<std::size_t>(got);
}

Status InputFile::seek(std::uint64_t offset) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) return fail(win32::last_error_text());
    return {};
}

// The handle is kept as a C runtime descriptor, as on POSIX; it is not
// inherited by started processes.
Result<OutputFile> OutputFile::create_truncated(const std::filesystem::path& file) {
    auto handle = create_for_writing(file);
    if (!handle) return Error{handle.error()};
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle->get()), _O_WRONLY | _O_BINARY);
    if (fd < 0) return fail_system(errno_text(errno));
    handle->release();  // now owned by the descriptor
    return OutputFile(fd);
}

// CREATE_NEW fails on any existing name, a link included.
Result<OutputFile> OutputFile::create_new(const std::filesystem::path& file, FileAccess) {
    Handle handle(CreateFileW(file.c_str(), GENERIC_WRITE, share_all, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return fail(win32::last_error_text());
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_WRONLY | _O_BINARY);
    if (fd < 0) return fail_system(errno_text(errno));
    handle.release();  // now owned by the descriptor
    return OutputFile(fd);
}

Status OutputFile::close() {
    if (fd_ < 0) return {};
    if (_close(std::exchange(fd_, -1)) != 0) return fail_system(errno_text(errno));
    return {};
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) _close(fd_);
}

Status OutputFile::write_all(std::string_view bytes) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    return platform::write_all(handle, bytes.data(), bytes.size());
}

Result<bool> create_private_folder(const std::filesystem::path& folder) {
    if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return false;
    return fail(win32::error_text(error));
}

}  // namespace qelm::platform
