#pragma once

#include "ipc/json.h"
#include "ipc/managed_state.h"
#include "ipc/result.h"
#include "ipc/runtime.h"
#include "shell/app.h"

namespace qelm {

// What every command body is given: the application handle, the managed
// state and the async runtime.
struct CommandContext {
    shell::App& app;
    ManagedState& state;
    ipc::Runtime& runtime;
};

// A body's outcome: the JSON value the page receives, or the error text it is
// rejected with.
using CommandResult = Result<Json>;

}  // namespace qelm
