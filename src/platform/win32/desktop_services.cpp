#include <windows.h>
#include <shellapi.h>

#include "platform/desktop_services.h"
#include "platform/win32/win32_text.h"

namespace qelm::platform {

// Windows notifications are toasts that belong to the desktop shell and its
// webview host, which this build does not have.
Status show_notification(const std::string&, const std::string&, const std::string&) {
    return fail("desktop notifications are not available in this build");
}

// The address or folder is handed to the shell's default "open" verb as the
// file to open; no command line is built from it.
Status open_with_default_handler(const std::string& target) {
    std::wstring file = win32::widen(target);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return fail(win32::last_error_text());
    return {};
}

}  // namespace qelm::platform
