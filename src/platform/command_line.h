// The command line of a Windows process. Windows hands a program one text;
// the program's C runtime splits it into arguments again. These build that
// text so that the program receives exactly the arguments given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qelm::platform {

// One argument as the C runtime reads it back: unchanged when it holds no
// blank or double quote and is not empty; otherwise in double quotes, with a
// backslash before each double quote and each run of backslashes that
// precedes a double quote (the closing one included) doubled.
std::string quote_windows_argument(std::string_view argument);

// The program in double quotes (the runtime reads the program's name without
// escapes, and Windows names hold no double quote), then each argument quoted
// and separated by one space. Fails on a double quote in the program and on a
// NUL anywhere, which a command line cannot carry.
Result<std::string> windows_command_line(std::string_view program,
                                         const std::vector<std::string>& arguments);

}  // namespace qelm::platform
