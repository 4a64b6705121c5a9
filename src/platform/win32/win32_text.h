// Helpers shared by the Windows services: UTF-16 for every system call, the
// system's error texts, and handles that close themselves.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace qelm::platform::win32 {

// UTF-8 to the UTF-16 of system calls and back; ill-formed text is shown as
// U+FFFD either way.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// The system's own text for an error code, without the line break at its end.
std::string error_text(DWORD code);
inline std::string last_error_text() { return error_text(GetLastError()); }

// The folder of the system's own tools (System32), where reg.exe lives;
// empty when the system does not tell it.
std::wstring system_folder();

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    HANDLE release() { return std::exchange(handle_, nullptr); }
    void reset() {
        if (handle_) CloseHandle(std::exchange(handle_, nullptr));
    }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace qelm::platform::win32
