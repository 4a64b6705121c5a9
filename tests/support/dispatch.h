// Invokes a command through a dispatcher the way the shell does and waits for
// its one answer.
#pragma once

#include <string_view>

#include "commands/command_table.h"
#include "ipc/dispatcher.h"

namespace qelm::testing {

// The answer of a handled command; a failed test expectation (and an error
// result) when the dispatcher does not know the name. The promise is shared
// with the responder, which may still be finishing on a worker thread when the
// answer has been taken.
CommandResult call_command(ipc::Dispatcher& dispatcher, std::string_view name,
                           Json args = Json::object());

// A body that hands work to the blocking pool, finished on the test's thread:
// its early error, or what its work gives.
CommandResult finish_here(PooledResult pooled);

// A body that answers later, whose work answers at once on the test's thread
// (the fake shell's choosers do): its early error, or its answer.
CommandResult finish_here(DeferredResult deferred);

}  // namespace qelm::testing
