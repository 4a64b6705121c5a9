#pragma once

#include <string>

#include "ipc/command_context.h"

namespace qelm::ipc {

// Asks the user where to save, proposing `name`, and writes the bytes there
// as the file's whole content. False when the user cancelled or the chosen
// place is not a file-system path; the system's text when the write fails.
// No worker waits for the user: the choice arrives on the main loop, the write
// runs on the blocking pool, and the command answers once the file is written.
DeferredResult qelm_save_file(CommandContext& context, std::string name, Bytes bytes);

}  // namespace qelm::ipc
