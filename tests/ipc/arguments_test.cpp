/*
 * Feeds small JSON values to the argument decoders and compares either the decoded value or the
 * wording of the refusal. Most cases are table rows that check runs through a decoder built for
 * one key. Tray labels decode to a struct with an optional part, so they have a row type and a
 * loop of their own. The rows share no state and can stand in any order.
 */
#include <gtest/gtest.h>

#include "ipc/arguments.h"

namespace qelm::ipc {
namespace {

// For an accepted row the expected text must itself be valid JSON, because check parses it. For a
// refused row any fragment of the message will do, such as 2.5 alone.
struct Case {
    const char* args;      // the arguments object as the page sends it
    bool accepted;
    const char* expected;  // decoded value as JSON, or a part of the error text
};

template <class T>
Json to_json(const T& value) { return Json(value); }
// Overload resolution prefers this one to the template for an optional bool, so a missing value
// compares equal to a row's null.
Json to_json(const std::optional<bool>& value) { return value ? Json(*value) : Json(nullptr); }

template <class Kind>
void check(const Kind& kind, const Case& c) {
    // All rows fail on the same few lines below, so the trace is what tells which arguments were
    // being decoded.
    SCOPED_TRACE(c.args);
    auto decoded = kind.decode(Json::parse(c.args), "qelm_cmd");
    // A wrong outcome returns from check here, so value() is not asked of a refusal nor error() of
    // a success. Only this row is given up; the caller's loop goes on.
    ASSERT_EQ(decoded.ok(), c.accepted) << (decoded.ok() ? "" : decoded.error());
    if (c.accepted) {
        EXPECT_EQ(to_json(decoded.value()), Json::parse(c.expected));
    } else {
        EXPECT_NE(decoded.error().find(c.expected), std::string::npos) << decoded.error();
        EXPECT_NE(decoded.error().find("qelm_cmd"), std::string::npos);
        EXPECT_EQ(decoded.failure().kind, ErrorKind::argument);
    }
}

TEST(Arguments, UnsignedIntegersAreWholeNumbersWithoutFractionOrExponent) {
    // 18446744073709551615 is 2^64 - 1, the largest 64-bit unsigned value, and one more must be
    // refused rather than wrapped or rounded. 2.0 and 1e3 are whole in value but refused for the
    // way they are written. The last row shows that keys are case-sensitive.
    const Case cases[] = {
        {R"({"lines": 0})", true, "0"},
        {R"({"lines": 12})", true, "12"},
        {R"({"lines": 18446744073709551615})", true, "18446744073709551615"},
        {R"({"lines": 18446744073709551616})", false, "`lines`"},
        {R"({"lines": -1})", false, "`lines`"},
        {R"({"lines": 2.5})", false, "2.5"},
        {R"({"lines": 2.0})", false, "`lines`"},
        {R"({"lines": 1e3})", false, "`lines`"},
        {R"({"lines": "3"})", false, "a string"},
        {R"({"lines": null})", false, "`lines`"},
        {R"({})", false, "missing required key lines"},
        {R"({"Lines": 3})", false, "missing required key lines"},
    };
    for (const auto& c : cases) check(UnsignedArg{"lines"}, c);
}

TEST(Arguments, ByteArraysHoldIntegersFrom0To255) {
    // 0 and 255 are the ends of the range, -1 and 256 the first values outside it. Base64 text is
    // not decoded at this level, and an object with numeric keys does not pass for an array.
    const Case cases[] = {
        {R"({"bytes": []})", true, "[]"},
        {R"({"bytes": [0, 255, 31]})", true, "[0, 255, 31]"},
        {R"({"bytes": [256]})", false, "256"},
        {R"({"bytes": [-1]})", false, "-1"},
        {R"({"bytes": [1.5]})", false, "1.5"},
        {R"({"bytes": [1, "2"]})", false, "a string"},
        {R"({"bytes": "AAEC"})", false, "a string"},
        {R"({"bytes": {"0": 1}})", false, "a map"},
        {R"({"bytes": null})", false, "`bytes`"},
        {R"({})", false, "missing required key bytes"},
    };
    for (const auto& c : cases) check(BytesArg{"bytes"}, c);
}

TEST(Arguments, ByteArraysArriveAsBinaryFromTheBridge) {
    // JSON text has no way to write a binary value, so this one is built directly. The decoder has
    // to take it just as it takes an array of numbers.
    Json args = {{"bytes", Json::binary({0, 255, 7})}};
    auto decoded = BytesArg{"bytes"}.decode(args, "qelm_cmd");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value(), (Bytes{0, 255, 7}));
    // A binary value is a sequence, never a text or a number.
    EXPECT_FALSE(StringArg{"bytes"}.decode(args, "qelm_cmd").ok());
    EXPECT_FALSE(UnsignedArg{"bytes"}.decode(args, "qelm_cmd").ok());
}

TEST(Arguments, StringsAndBools) {
    const Case strings[] = {
        {R"({"path": "C:\\Games"})", true, R"("C:\\Games")"},
        {R"({"path": ""})", true, R"("")"},
        {R"({"path": "a\u0000b"})", false, "NUL"},
        {R"({"path": 1})", false, "integer `1`"},
        {R"({"path": ["a"]})", false, "a sequence"},
        {R"({})", false, "missing required key path"},
    };
    for (const auto& c : strings) check(StringArg{"path"}, c);

    const Case bools[] = {
        {R"({"urgent": true})", true, "true"},
        {R"({"urgent": false})", true, "false"},
        {R"({"urgent": "true"})", false, "a string"},
        {R"({"urgent": 1})", false, "`urgent`"},
        {R"({"urgent": null})", false, "`urgent`"},
        {R"({})", false, "missing required key urgent"},
    };
    for (const auto& c : bools) check(BoolArg{"urgent"}, c);

    // A missing key and null both give no value, which is distinct from false. A value of the
    // wrong type is still an error and does not count as missing.
    const Case optional_bools[] = {
        {R"({})", true, "null"},
        {R"({"enabled": null})", true, "null"},
        {R"({"enabled": true})", true, "true"},
        {R"({"enabled": false})", true, "false"},
        {R"({"enabled": "yes"})", false, "a string"},
        {R"({"enabled": 0})", false, "`enabled`"},
    };
    for (const auto& c : optional_bools) check(OptionalBoolArg{"enabled"}, c);
}

TEST(Arguments, TrayLabelsAsObjectOrFourElementArray) {
    struct LabelCase {
        const char* args;
        bool accepted;
        // Read for accepted rows only. The other three labels have the same texts in all of those,
        // so the presence of search is what varies.
        bool has_search;
    };
    // The object form goes by name: it ignores the unknown key x and lets search be missing. The
    // array form goes by position, in the order status, open, search, quit, so leaving search out
    // takes a null in third place; with three elements "q" would land there instead.
    const LabelCase cases[] = {
        {R"({"labels": {"status": "s", "open": "o", "search": "f", "quit": "q"}})", true, true},
        {R"({"labels": {"status": "s", "open": "o", "quit": "q"}})", true, false},
        {R"({"labels": {"status": "s", "open": "o", "search": null, "quit": "q", "x": 1}})", true, false},
        {R"({"labels": ["s", "o", "f", "q"]})", true, true},
        {R"({"labels": ["s", "o", null, "q"]})", true, false},
        {R"({"labels": ["s", "o", "q"]})", false, false},
        {R"({"labels": ["s", "o", "f", "q", "x"]})", false, false},
        {R"({"labels": ["s", null, "f", "q"]})", false, false},
        {R"({"labels": {"status": "s", "open": "o"}})", false, false},
        {R"({"labels": {"status": 1, "open": "o", "quit": "q"}})", false, false},
        {R"({"labels": {"status": "s", "open": "o", "search": 5, "quit": "q"}})", false, false},
        {R"({"labels": "s"})", false, false},
        {R"({})", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto decoded = TrayLabelsArg{"labels"}.decode(Json::parse(c.args), "qelm_set_tray");
        ASSERT_EQ(decoded.ok(), c.accepted) << (decoded.ok() ? "" : decoded.error());
        if (!c.accepted) {
            EXPECT_NE(decoded.error().find("`labels`"), std::string::npos) << decoded.error();
            continue;
        }
        EXPECT_EQ(decoded->status, "s");
        EXPECT_EQ(decoded->open, "o");
        EXPECT_EQ(decoded->quit, "q");
        EXPECT_EQ(decoded->search.has_value(), c.has_search);
    }
    // These numbers would be no valid labels either, but the message has to speak of the struct as
    // a whole.
    auto wrong_length = TrayLabelsArg{"labels"}.decode(Json::parse(R"({"labels": [1,2,3]})"), "c");
    EXPECT_NE(wrong_length.error().find("struct TrayLabels"), std::string::npos);
}

}  // namespace
}  // namespace qelm::ipc
