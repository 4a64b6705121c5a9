/*
 * Converts text between UTF-8 and UTF-16, and fetches the system's error messages and tools
 * folder. Messages arrive as UTF-16 and leave through narrow, so callers of error_text get UTF-8.
 */
#include "platform/win32/win32_text.h"

#include <vector>

#include "platform/utf16.h"

namespace qelm::platform::win32 {

std::wstring widen(std::string_view text) {
    auto wide = utf8_to_utf16(text);
    return std::wstring(wide.begin(), wide.end());
}

std::string narrow(std::wstring_view text) {
    return utf16_to_utf8(std::u16string(text.begin(), text.end()));
}

std::string error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    // The system allocated this buffer itself and stored its address through the cast pointer, so
    // it goes back through LocalFree.
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (text.empty()) return "system error " + std::to_string(code);
    return narrow(text);
}

std::wstring system_folder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        UINT length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) return std::wstring();  // callers then cannot start the tool
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        // When the buffer is too small, the returned length counts the terminator; on success it
        // does not, hence the strict comparison above.
        buffer.resize(length + 1);
    }
}

}  // namespace qelm::platform::win32
