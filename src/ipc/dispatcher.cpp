#include "ipc/dispatcher.h"

#include <exception>
#include <string>
#include <utility>

namespace qelm::ipc {

namespace {

// Blocking work that throws (it should not) fails the command with the
// runtime's description of it instead of taking the pool's thread down.
CommandResult run_guarded(const BlockingWork& work) {
    try {
        return work();
    } catch (const std::exception& error) {
        return fail(std::string("background task failed: ") + error.what());
    } catch (...) {
        return fail("background task failed");
    }
}

// Answers with the handler's result, or hands its blocking work to the pool,
// whose thread answers when the work ends.
void settle(Runtime& runtime, Outcome outcome, Responder respond) {
    if (auto* work = std::get_if<BlockingWork>(&outcome)) {
        runtime.run_blocking([work = std::move(*work), respond = std::move(respond)] {
            respond(run_guarded(work));
        });
        return;
    }
    respond(std::get<CommandResult>(std::move(outcome)));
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
        settle(context_.runtime, row->handler(context_, args, row->name), std::move(respond));
        return true;
    }
    context_.runtime.spawn([context = context_, row, args = std::move(args),
                            respond = std::move(respond)]() mutable {
        settle(context.runtime, row->handler(context, args, row->name), std::move(respond));
    });
    return true;
}

}  // namespace qelm::ipc
