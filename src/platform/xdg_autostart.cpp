/*
 * Keeps the start at login as one desktop entry file in the autostart folder. Enabling writes the
 * whole file anew, disabling deletes it, and the query reads it back, since a desktop may have
 * switched the entry off inside the file. The entry's text is built and judged by plain functions
 * that touch no file.
 */
#include "platform/xdg_autostart.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/replace_file.h"

namespace qelm::platform {
namespace {

constexpr std::string_view reserved_characters = " \t\n\"'\\><~|&;$*?#()`";

std::string trim(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    // The carriage return is trimmed only at the end, where getline leaves it in a file with CRLF
    // line ends.
    std::size_t end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

std::string desktop_exec_argument(std::string_view argument, bool always_quote) {
    // The launcher's path is always quoted; other arguments when they must be.
    bool quote = always_quote || argument.empty() ||
                 argument.find_first_of(reserved_characters) != std::string_view::npos;
    // First the quoting rule of the Exec key...
    std::string quoted;
    if (quote) quoted += '"';
    for (char c : argument) {
        // With the escaping below, a path a$b becomes "a\$b" here and "a\\$b" in the file, and a
        // single backslash ends up as four.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        // Exec reads a single percent sign as the start of a field code, so it is doubled whether
        // or not the argument is quoted: 50% becomes 50%%.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    if (quote) quoted += '"';
    // ...then the escapes of a string value, which a reader undoes first.
    std::string escaped;
    for (char c : quoted) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\t': escaped += "\\t"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::string autostart_desktop_entry(std::string_view name, const std::filesystem::path& executable) {
    std::string entry = "[Desktop Entry]\nType=Application\nName=";
    entry += name;
    entry += "\nExec=" + desktop_exec_argument(executable.string(), true) + " --hidden\n";
    entry += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    return entry;
}

bool desktop_entry_switched_off(std::string_view entry) {
    std::istringstream lines{std::string(entry)};
    std::string line;
    bool in_main_group = false;
    while (std::getline(lines, line)) {
        std::string text = trim(line);
        if (text.empty() || text[0] == '#') continue;
        if (text[0] == '[') {
            // Any other group header clears the flag, so a Hidden=true under another group does
            // not count.
            in_main_group = text == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group) continue;
        std::size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        std::string key = trim(std::string_view(text).substr(0, equals));
        std::string value = trim(std::string_view(text).substr(equals + 1));
        // Either key alone switches the entry off, wherever it stands in the group. The comparison
        // is exact, so Hidden=True has no effect.
        if (key == "Hidden" && value == "true") return true;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return true;
    }
    return false;
}

Status XdgAutostart::enable() {
    if (executable_.empty()) return fail("the launcher's own file is unknown");
    std::error_code error;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(folder_, error);
    if (error) return fail(error.message());
    // A side file of this write's own, with the system's own text when the
    // write or the move fails.
    return platform::write_file_replacing(entry_path(), autostart_desktop_entry(name_, executable_));
}

Status XdgAutostart::disable() {
    std::error_code error;
    std::filesystem::remove(entry_path(), error);
    // Removing an entry that is not there counts as success, so disabling twice is harmless.
    if (error && error != std::errc::no_such_file_or_directory) return fail(error.message());
    return {};
}

Result<bool> XdgAutostart::is_enabled() {
    std::error_code error;
    auto status = std::filesystem::status(entry_path(), error);
    if (error || !std::filesystem::is_regular_file(status)) {
        // A missing entry may come with or without an error code, and a folder of that name comes
        // without one; all of these mean not enabled. Other errors are reported, so that an
        // unreadable state is not taken for off.
        if (!error || error == std::errc::no_such_file_or_directory) return false;
        return fail(error.message());
    }
    std::ifstream in(entry_path(), std::ios::binary);
    if (!in) return fail_system(std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    return !desktop_entry_switched_off(content.str());
}

}  // namespace qelm::platform
