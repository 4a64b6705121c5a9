#include <shlobj.h>

#include <vector>

#include "platform/app_paths.h"
#include "platform/path_text.h"
#include "platform/win32/win32_text.h"

namespace qelm::platform {
namespace {

// A known folder of the user; the environment's value when the system does
// not tell it.
std::filesystem::path known_folder(REFKNOWNFOLDERID id, const wchar_t* variable) {
    wchar_t* found = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &found)) && found) folder = found;
    CoTaskMemFree(found);
    if (folder.empty()) {
        if (const wchar_t* value = _wgetenv(variable)) folder = value;
    }
    return folder;
}

std::filesystem::path temporary_folder() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring folder(buffer, length <= MAX_PATH ? length : 0);
    // GetTempPathW ends the folder with a backslash.
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

std::optional<std::filesystem::path> own_executable() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);  // cut short: try a larger buffer
    }
}

}  // namespace

// The environment as UTF-8: the narrow environment of the C runtime is in
// the ANSI code page, which cannot hold every user name.
EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const wchar_t* value = _wgetenv(win32::widen(name).c_str());
        if (!value) return std::nullopt;
        return win32::narrow(value);
    };
}

// Configuration and data in the roaming application-data folder, the log in
// the local one, each under the identifier; the temporary-files folder; the
// launcher's own executable.
AppPaths system_app_paths(std::string_view identifier) {
    const auto name = path_from_utf8(identifier);
    AppPaths paths;
    paths.config_dir = known_folder(FOLDERID_RoamingAppData, L"APPDATA") / name;
    paths.data_dir = paths.config_dir;
    paths.log_dir = known_folder(FOLDERID_LocalAppData, L"LOCALAPPDATA") / name / L"logs";
    paths.temp_dir = temporary_folder();
    paths.executable = own_executable();
    return paths;
}

}  // namespace qelm::platform
