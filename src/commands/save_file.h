#pragma once

#include <string>

#include "ipc/command_context.h"

namespace qelm::ipc {

// Asks the user where to save, proposing `name`, and writes the bytes there
// as the file's whole content. False when the user cancelled or the chosen
// place is not a file-system path; the system's text when the write fails.
// Answers from the main loop once the user has chosen; no worker waits.
DeferredResult qelm_save_file(CommandContext& context, std::string name, Bytes bytes);

}  // namespace qelm::ipc
