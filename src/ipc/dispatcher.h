// Matches an invocation against the command table and answers it exactly
// once: at once for a synchronous command, from a worker when an
// asynchronous command's task ends.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "ipc/command_row.h"

namespace qelm::ipc {

using Responder = std::function<void(CommandResult)>;

class Dispatcher {
public:
    Dispatcher(CommandContext context, std::span<const CommandRow> table)
        : context_(context), table_(table) {}

    // False when no command has this exact name: nothing was answered, and
    // the shell rejects the invocation with command_not_found_text.
    bool dispatch(std::string_view name, Json args, Responder respond);

private:
    CommandContext context_;
    std::span<const CommandRow> table_;
};

}  // namespace qelm::ipc
