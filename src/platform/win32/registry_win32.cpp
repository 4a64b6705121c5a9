/*
 * Reads, writes and deletes registry values through the Windows API, and builds the autostart
 * service on top of that. Both typed reads go through read_value, which fetches raw bytes with
 * their type, and both typed writes go through write_value. A missing value is an empty optional
 * and a refused write is RegistryWrite::denied, so errors are left for other failures. Apart from
 * this, query_registry_value runs reg.exe and returns its printed text.
 */
#include <cstring>
#include <vector>

#include "platform/path_text.h"
#include "platform/registry.h"
#include "platform/run_capture.h"
#include "platform/windows_autostart.h"
#include "platform/win32/system_registry.h"
#include "platform/win32/win32_text.h"

namespace qelm::platform {
namespace {

// reg.exe prints in the console's code page (the OEM one), not in UTF-8: turn
// its output into UTF-8 so that install folders with non-ASCII names survive.
std::string console_text_to_utf8(const std::string& bytes) {
    if (bytes.empty()) return bytes;
    // The first call only measures and the second converts. If measuring fails, the bytes are
    // returned unconverted.
    int length = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0) return bytes;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
    return win32::narrow(wide);
}

// Every hive other than local_machine maps to the current user's.
HKEY root_of(Hive hive) { return hive == Hive::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// The raw data of a value of any type; nothing when the key or the value
// does not exist.
Result<std::optional<std::pair<DWORD, Bytes>>> read_value(Hive hive, std::string_view key,
                                                          std::string_view name) {
    const std::wstring key_path = win32::widen(key), value_name = win32::widen(name);
    // The size is asked for first and the data fetched second, and another process may change the
    // value between the two calls. Each round therefore starts again from a fresh size.
    for (;;) {
        DWORD type = 0, size = 0;
        // RRF_NOEXPAND keeps a REG_EXPAND_SZ value as stored, so %TEMP% stays those six
        // characters.
        LSTATUS status = RegGetValueW(root_of(hive), key_path.c_str(), value_name.c_str(),
                                      RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND)
            return std::optional<std::pair<DWORD, Bytes>>();
        if (status != ERROR_SUCCESS) return fail(win32::error_text(static_cast<DWORD>(status)));
        Bytes data(size);
        status = RegGetValueW(root_of(hive), key_path.c_str(), value_name.c_str(),
                              RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size);
        if (status == ERROR_MORE_DATA) continue;  // it grew meanwhile
        // The value can also be deleted after its size was read, which counts as missing and not
        // as an error.
        if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND)
            return std::optional<std::pair<DWORD, Bytes>>();
        if (status != ERROR_SUCCESS) return fail(win32::error_text(static_cast<DWORD>(status)));
        // The second call sets size to the bytes really delivered, which can be fewer than the
        // first announced: with 20 announced and 12 delivered, the 8 unused bytes are cut off.
        data.resize(size);
        return std::optional(std::pair(type, std::move(data)));
    }
}

// Denied access is a normal result, so that a caller can tell it from a failure that carries an
// error text.
Result<RegistryWrite> outcome(LSTATUS status) {
    if (status == ERROR_SUCCESS) return RegistryWrite::done;
    if (status == ERROR_ACCESS_DENIED) return RegistryWrite::denied;
    return fail(win32::error_text(static_cast<DWORD>(status)));
}

Result<RegistryWrite> write_value(Hive hive, std::string_view key, std::string_view name, DWORD type,
                                  const BYTE* data, DWORD size) {
    HKEY opened = nullptr;
    // Opens the key, or creates it with its missing parents. Only the right to set values is
    // requested, and on failure there is no handle to close.
    LSTATUS status = RegCreateKeyExW(root_of(hive), win32::widen(key).c_str(), 0, nullptr, 0,
                                     KEY_SET_VALUE, nullptr, &opened, nullptr);
    if (status != ERROR_SUCCESS) return outcome(status);
    status = RegSetValueExW(opened, win32::widen(name).c_str(), 0, type, data, size);
    RegCloseKey(opened);
    return outcome(status);
}

class Win32Registry : public RegistryAccess {
public:
    Result<std::optional<std::string>> read_string(Hive hive, std::string_view key,
                                                   std::string_view name) override {
        auto value = read_value(hive, key, name);
        if (!value) return Error{value.error()};
        // The outer Result carries a failure, the inner optional a missing value; both are checked
        // before the pair is unpacked.
        if (!*value) return std::optional<std::string>();
        auto& [type, data] = **value;
        // A value of another type still exists; its text is then empty.
        if (type != REG_SZ && type != REG_EXPAND_SZ) return std::optional<std::string>(std::string());
        // The division drops an odd last byte: 7 bytes give 3 characters, and only 6 bytes are
        // copied. Stored terminators count as characters here, so the loop below strips them,
        // leaving "ab" from "ab" plus a null.
        std::wstring text(data.size() / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return std::optional<std::string>(win32::narrow(text));
    }

    // The type is not checked, so a string value comes back as its raw UTF-16 bytes.
    Result<std::optional<Bytes>> read_binary(Hive hive, std::string_view key,
                                             std::string_view name) override {
        auto value = read_value(hive, key, name);
        if (!value) return Error{value.error()};
        if (!*value) return std::optional<Bytes>();
        return std::optional<Bytes>(std::move((*value)->second));
    }

    Result<RegistryWrite> write_string(Hive hive, std::string_view key, std::string_view name,
                                       std::string_view data) override {
        std::wstring text = win32::widen(data);
        // The registry wants the size in bytes with the terminator included: "abc" is (3 + 1) * 2
        // = 8.
        return write_value(hive, key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

    Result<RegistryWrite> write_binary(Hive hive, std::string_view key, std::string_view name,
                                       const Bytes& data) override {
        return write_value(hive, key, name, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
    }

    Result<RegistryWrite> delete_value(Hive hive, std::string_view key, std::string_view name) override {
        HKEY opened = nullptr;
        LSTATUS status = RegOpenKeyExW(root_of(hive), win32::widen(key).c_str(), 0, KEY_SET_VALUE, &opened);
        // A missing key, like a missing value below, means there is nothing to delete, so
        // repeating a deletion still reports done.
        if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return RegistryWrite::done;
        if (status != ERROR_SUCCESS) return outcome(status);
        status = RegDeleteValueW(opened, win32::widen(name).c_str());
        RegCloseKey(opened);
        if (status == ERROR_FILE_NOT_FOUND) return RegistryWrite::done;
        return outcome(status);
    }
};

// The rule over the real registry of this user.
class SystemAutostart : public Autostart {
public:
    SystemAutostart(std::string executable, std::string name)
        : rule_(registry_, std::move(executable), std::move(name)) {}
    Status enable() override { return rule_.enable(); }
    Status disable() override { return rule_.disable(); }
    Result<bool> is_enabled() override { return rule_.is_enabled(); }

private:
    // Must stay declared before rule_: members are built in this order and destroyed in reverse,
    // so the registry exists before the rule receives it and outlives it.
    Win32Registry registry_;
    WindowsAutostart rule_;
};

}  // namespace

std::unique_ptr<RegistryAccess> system_registry() { return std::make_unique<Win32Registry>(); }

std::unique_ptr<Autostart> system_autostart(const AppPaths& paths, const AutostartIdentity& identity) {
    // With no known executable path the rule is given an empty string.
    std::string executable = paths.executable ? path_display_text(*paths.executable) : std::string();
    return std::make_unique<SystemAutostart>(std::move(executable), identity.product_name);
}

// Returns everything reg.exe printed, not the bare value, so the caller has to pick the value out.
// Nothing is returned when the system folder is unknown or the run fails.
std::optional<std::string> query_registry_value(std::string_view key_path, std::string_view value_name) {
    // The system's own reg.exe, never one that the search path would find.
    std::wstring folder = win32::system_folder();
    if (folder.empty()) return std::nullopt;
    std::filesystem::path tool = std::filesystem::path(folder) / L"reg.exe";
    // No time limit is passed, so this call blocks until reg.exe ends.
    auto run = run_and_capture(tool, {"query", std::string(key_path), "/v", std::string(value_name)},
                               std::nullopt);
    if (!run) return std::nullopt;
    return console_text_to_utf8(run->standard_output);
}

}  // namespace qelm::platform
