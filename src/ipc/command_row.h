// A row of a command table: it names a command, how it runs, and the body it
// calls with the arguments it decodes by key.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "ipc/arguments.h"
#include "ipc/command_context.h"

namespace qelm::ipc {

enum class Mode {
    sync,   // on the main thread, answered at once
    async,  // as a task on the runtime's workers
    // as a task whose body returns its blocking work, which then runs on the
    // runtime's blocking pool and gives the answer
    async_pool,
};

// A handler's outcome: the answer, the blocking work that will give it, or
// the work that answers later by itself.
using Outcome = std::variant<CommandResult, BlockingWork, DeferredWork>;

// Decodes the arguments, then runs the body with them.
using Handler = std::function<Outcome(CommandContext&, const Json& args, std::string_view command)>;

struct CommandRow {
    std::string_view name;
    Mode mode;
    Handler handler;
};

// Makes a row's handler from a body and the argument kinds it takes, in the
// body's parameter order. The first argument that fails to decode decides the
// rejection, and the body does not run. Arguments that are no object fail the
// first argument; a command that takes none never looks at them.
template <class R, class... Args>
Handler bind_body(R (*body)(CommandContext&, typename Args::type...), Args... kinds) {
    static_assert(std::is_same_v<R, CommandResult> || std::is_same_v<R, PooledResult> ||
                  std::is_same_v<R, DeferredResult>);
    auto answer = [](CommandResult result) { return Outcome(std::in_place_index<0>, std::move(result)); };
    return [body, kinds..., answer](CommandContext& context, const Json& args,
                                    std::string_view command) -> Outcome {
        if constexpr (sizeof...(Args) > 0) {
            if (!args.is_object())
                return answer(fail(arguments_not_object_text(command, std::get<0>(std::tie(kinds...)).key, args)));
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
        if (error) return answer(std::move(*error));
        R result = std::apply([&](auto&... slots) { return body(context, std::move(*slots)...); }, values);
        if constexpr (std::is_same_v<R, PooledResult>) {
            if (!result) return answer(pass_on(result));
            return Outcome(std::in_place_index<1>, std::move(*result));
        } else if constexpr (std::is_same_v<R, DeferredResult>) {
            if (!result) return answer(pass_on(result));
            return Outcome(std::in_place_index<2>, std::move(*result));
        } else {
            return answer(std::move(result));
        }
    };
}

}  // namespace qelm::ipc
