/*
 * Builds one command-line text from a program and its arguments, quoting each argument so that
 * splitting the text gives the same list back. Backslashes are the hard part: they are literal
 * except in a run that ends at a double quote.
 */
#include "platform/command_line.h"

namespace qelm::platform {

std::string quote_windows_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string quoted = "\"";
    // Length of the current run of backslashes, held back until the next character shows whether
    // they need doubling.
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // For a\"b the run is 1, so 1 * 2 + 1 = 3 backslashes go before the quote.
        if (c == '"') {
            // Escape the preceding backslashes and the quote itself.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            // No quote follows this run, so it is written as it was.
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Backslashes before the closing quote must not escape it.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

Result<std::string> windows_command_line(std::string_view program,
                                         const std::vector<std::string>& arguments) {
    if (program.find('"') != std::string_view::npos)
        return fail("program path contains a double quote");
    if (program.find('\0') != std::string_view::npos)
        return fail("command line contains a NUL character");
    std::string line = "\"" + std::string(program) + "\"";
    for (const auto& argument : arguments) {
        if (argument.find('\0') != std::string::npos)
            return fail("command line contains a NUL character");
        line += ' ';
        line += quote_windows_argument(argument);
    }
    return line;
}

}  // namespace qelm::platform
