#include "ipc/dispatcher.h"

#include <exception>
#include <string>
#include <utility>

namespace qelm::ipc {

namespace {

// The one exception boundary of the commands: a body, its blocking work or
// the runtime that throws (out of memory, a thread that cannot be started, a
// failing random source) answers its invocation with the description of what
// failed, and the launcher goes on.
template <class Run>
auto guarded(Run&& run) -> decltype(run()) {
    try {
        return run();
    } catch (const std::exception& error) {
        return fail(std::string("command failed: ") + error.what());
    } catch (...) {
        return fail("command failed");
    }
}

// Answers with the handler's result, hands its blocking work to the pool,
// whose thread answers when the work ends, or starts its deferred work. A
// pool that cannot take the work answers at once.
void settle(Runtime& runtime, Outcome outcome, const Responder& respond) {
    if (auto* later = std::get_if<DeferredWork>(&outcome)) {
        // Started here, answered by whoever finishes it; this thread is free
        // as soon as it has started.
        CommandResult started = guarded([&]() -> CommandResult {
            (*later)(respond);
            return Json(nullptr);
        });
        if (!started) respond(std::move(started));
        return;
    }
    auto* work = std::get_if<BlockingWork>(&outcome);
    if (!work) {
        respond(std::get<CommandResult>(std::move(outcome)));
        return;
    }
    CommandResult handed = guarded([&]() -> CommandResult {
        runtime.run_blocking([work = std::move(*work), respond] {
            respond(guarded([&] { return work(); }));
        });
        return Json(nullptr);
    });
    if (!handed) respond(std::move(handed));
}

// Runs the row's handler and settles its outcome, whatever it throws.
void run_row(CommandContext& context, const CommandRow& row, const Json& args, const Responder& respond) {
    Outcome outcome = guarded([&]() -> Outcome { return row.handler(context, args, row.name); });
    settle(context.runtime, std::move(outcome), respond);
}

}  // namespace

bool Dispatcher::dispatch(std::string_view name, Json args, Responder respond) {
    const CommandRow* row = nullptr;
    for (const CommandRow& candidate : table_) {
        if (candidate.name == name) {
            row = &candidate;
            break;
        }
    }
    if (!row) return false;

    if (row->mode == Mode::sync) {
        run_row(context_, *row, args, respond);
        return true;
    }
    CommandResult started = guarded([&]() -> CommandResult {
        context_.runtime.spawn([context = context_, row, args = std::move(args), respond]() mutable {
            run_row(context, *row, args, respond);
        });
        return Json(nullptr);
    });
    if (!started) respond(std::move(started));
    return true;
}

}  // namespace qelm::ipc
