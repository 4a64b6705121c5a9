#pragma once

#include <functional>

#include "base/json.h"
#include "base/managed_state.h"
#include "base/result.h"
#include "ipc/runtime.h"

namespace qelm {

namespace shell {
// The application handle (shell/app.h): the shell as the bodies see it.
class App;
}  // namespace shell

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

// The blocking work of an asynchronous command (running a process, compressing
// a file, searching the disks): it runs on the runtime's blocking pool, and
// what it returns is the command's answer.
using BlockingWork = std::function<CommandResult()>;

// What a body that hands its blocking work to the pool returns: that work, or
// the error that ends the command before any work starts. The command's
// worker is free again as soon as the body returns.
using PooledResult = Result<BlockingWork>;

// The answer of one invocation, called exactly once from any thread.
using Answer = std::function<void(CommandResult)>;

// Work that answers later without holding a thread while it waits (a native
// chooser that waits for the user): it starts what it waits for, returns at
// once, and whoever finishes it (the main loop) calls the answer.
using DeferredWork = std::function<void(Answer)>;

// What a body that answers later returns: that work, or the error that ends
// the command before it starts.
using DeferredResult = Result<DeferredWork>;

}  // namespace qelm
