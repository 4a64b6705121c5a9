/*
 * Filters the environment a child process is given: entries named APPDIR or APPIMAGE are dropped,
 * the others are kept unchanged and in order.
 */
#include "platform/process.h"

namespace qelm::platform {
namespace {

bool same_name(std::string_view name, std::string_view wanted, OsFamily os) {
    if (name.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // Only `name` is folded, and only its ASCII letters, so `wanted` must be upper case.
        // AppDir matches APPDIR on Windows but not on POSIX.
        if (os == OsFamily::windows && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != wanted[i]) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> child_environment(const std::vector<std::string>& launcher_environment,
                                           OsFamily os) {
    std::vector<std::string> kept;
    for (const auto& entry : launcher_environment) {
        // Windows keeps entries such as "=C:=C:\dir" whose name starts with "=".
        std::string_view name = std::string_view(entry).substr(0, entry.find('=', 1));
        // Whole names are compared, so APPDIR_X=1 stays.
        if (same_name(name, "APPDIR", os) || same_name(name, "APPIMAGE", os)) continue;
        kept.push_back(entry);
    }
    return kept;
}

}  // namespace qelm::platform
