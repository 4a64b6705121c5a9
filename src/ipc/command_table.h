// The one list of the launcher's IPC commands: each row names a command, how
// it runs, and the body it calls with the arguments it decodes by key.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "ipc/arguments.h"
#include "ipc/command_context.h"

namespace qelm::ipc {

enum class Mode {
    sync,   // on the main thread, answered at once
    async,  // as a task on the runtime's workers
    // as a task that moves its blocking work to the runtime's blocking pool;
    // dispatched like async, the body itself hands the work over
    async_pool,
};

// Decodes the arguments, then runs the body with them.
using Handler = std::function<CommandResult(CommandContext&, const Json& args,
                                            std::string_view command)>;

struct CommandRow {
    std::string_view name;
    Mode mode;
    Handler handler;
};

// Makes a row's handler from a body and the argument kinds it takes, in the
// body's parameter order. The first argument that fails to decode decides the
// rejection, and the body does not run. Arguments that are no object fail the
// first argument; a command that takes none never looks at them.
template <class... Args>
Handler bind_body(CommandResult (*body)(CommandContext&, typename Args::type...), Args... kinds) {
    return [body, kinds...](CommandContext& context, const Json& args,
                            std::string_view command) -> CommandResult {
        if constexpr (sizeof...(Args) > 0) {
            if (!args.is_object())
                return fail(arguments_not_object_text(command, std::get<0>(std::tie(kinds...)).key, args));
        }
        std::tuple<std::optional<typename Args::type>...> values;
        std::optional<Error> error;
        auto decode_into = [&](const auto& kind, auto& slot) {
            if (error) return;
            auto decoded = kind.decode(args, command);
            if (decoded) slot = std::move(decoded.value());
            else error = Error{decoded.error()};
        };
        std::apply([&](auto&... slots) { (decode_into(kinds, slots), ...); }, values);
        if (error) return std::move(*error);
        return std::apply([&](auto&... slots) { return body(context, std::move(*slots)...); },
                          values);
    };
}

std::span<const CommandRow> command_table();

}  // namespace qelm::ipc
