/*
 * Lets a test call a command and receive its result as a plain return value. call_command goes
 * through a dispatcher and blocks on a future until the responder has answered, while the
 * finish_here overloads run the later part of a body directly on the calling thread.
 */
#include "support/dispatch.h"

#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace qelm::testing {

CommandResult call_command(ipc::Dispatcher& dispatcher, std::string_view name, Json args) {
    auto answer = std::make_shared<std::promise<CommandResult>>();
    auto future = answer->get_future();
    bool handled = dispatcher.dispatch(name, std::move(args), [answer](CommandResult result) {
        answer->set_value(std::move(result));
    });
    EXPECT_TRUE(handled) << name;
    // Nobody would answer an unhandled name, so waiting on the future would block forever.
    if (!handled) return fail("command " + std::string(name) + " not handled");
    return future.get();
}

CommandResult finish_here(PooledResult pooled) {
    if (!pooled) return fail(pooled.error());
    return pooled.value()();
}

CommandResult finish_here(DeferredResult deferred) {
    if (!deferred) return fail(deferred.error());
    std::optional<CommandResult> answer;
    // The callback writes to a local variable by reference, so the work must call it before this
    // function returns.
    deferred.value()([&](CommandResult result) { answer = std::move(result); });
    EXPECT_TRUE(answer.has_value()) << "the work did not answer at once";
    if (!answer) return fail("no answer");
    return std::move(*answer);
}

}  // namespace qelm::testing
