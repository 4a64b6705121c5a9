/*
 * Checks that an error keeps its text and kind while it is handed up through functions that return
 * Result or Status.
 */
#include "base/result.h"

#include <gtest/gtest.h>

namespace qelm {
namespace {

// The Error converts implicitly into a failed Result, so no wrapping is needed.
Result<int> read_number(Error error) { return error; }
Status step(Error error) { return error; }

// A caller several layers up sees the first failure's text and kind.
Result<std::string> outer(Error error) {
    auto number = read_number(error);
    // The failure moves from a Result<int> to a Result<std::string>; pass_on carries the error
    // across the change of value type.
    if (!number) return pass_on(number);
    return std::string("unreached");
}
Status outer_status(Error error) {
    if (Status done = step(error); !done) return pass_on(std::move(done));
    return {};
}

TEST(ErrorValues, PassingOnKeepsTextAndKind) {
    const Error cases[] = {
        fail("no executable configured"),
        fail_system("No such file or directory"),
        fail("invalid_map", ErrorKind::code),
        fail("invalid args `lines` for command `qelm_engine_log`", ErrorKind::argument),
    };
    for (const Error& error : cases) {
        auto value = outer(error);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error(), error.text);
        EXPECT_EQ(value.failure().kind, error.kind) << error.text;
        Status status = outer_status(error);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error(), error.text);
        EXPECT_EQ(status.failure().kind, error.kind) << error.text;
    }
    // With no failure inside, error() gives empty text.
    EXPECT_EQ(Status().error(), "");
}

}  // namespace
}  // namespace qelm
