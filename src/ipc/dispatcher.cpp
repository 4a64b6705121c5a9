#include "ipc/dispatcher.h"

#include <memory>
#include <string>

namespace qelm::ipc {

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
        respond(row->handler(context_, args, row->name));
        return true;
    }
    context_.runtime.spawn([context = context_, row, args = std::move(args),
                            respond = std::move(respond)]() mutable {
        respond(row->handler(context, args, row->name));
    });
    return true;
}

}  // namespace qelm::ipc
