/*
 * Checks the text helpers: replacing and reporting invalid UTF-8, splitting lines, trimming and
 * cutting by characters. The error names the first bad sequence, while the lossy form replaces
 * them all.
 */
#include <gtest/gtest.h>

#include "content/unicode_text.h"

namespace qelm::content {
namespace {

const std::string replacement = "\xEF\xBF\xBD";

// A sequence that starts well and is cut short counts as one error over the bytes that fitted: E4
// B8 before z gives length 2. In ED A0 80 the second byte already cannot follow the first, so each
// byte is replaced separately.
TEST(UnicodeText, InvalidSequencesAreReplacedAndNamed) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string lossy;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"valid text", "a\u00e9\u4e2d\U0001F600", "a\u00e9\u4e2d\U0001F600", std::nullopt},
        {"a stray continuation byte", "a\x80z", "a" + replacement + "z",
         "invalid utf-8 sequence of 1 bytes from index 1"},
        {"a lead byte cut short by another character", "\xE4\xB8z", replacement + "z",
         "invalid utf-8 sequence of 2 bytes from index 0"},
        {"a lead byte cut short by the end", "ab\xF0\x9F\x98", "ab" + replacement,
         "incomplete utf-8 byte sequence from index 2"},
        {"an overlong form", "\xC0\xAF", replacement + replacement,
         "invalid utf-8 sequence of 1 bytes from index 0"},
        {"a surrogate", "\xED\xA0\x80", replacement + replacement + replacement,
         "invalid utf-8 sequence of 1 bytes from index 0"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement,
         "invalid utf-8 sequence of 1 bytes from index 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lossy_utf8(c.bytes), c.lossy);
        EXPECT_EQ(utf8_error(c.bytes), c.error);
    }
}

TEST(UnicodeText, LinesAndWhiteSpace) {
    // A carriage return is dropped only before a line feed, and a final line feed adds no empty
    // line.
    EXPECT_EQ(split_lines("a\r\nb\n\nc\rd\r"),
              (std::vector<std::string_view>{"a", "b", "", "c\rd\r"}));
    EXPECT_EQ(split_lines("a\n"), (std::vector<std::string_view>{"a"}));
    EXPECT_TRUE(split_lines("").empty());
    EXPECT_EQ(trim_unicode_whitespace("\u2028 \u00a0x y\u205f\u3000"), "x y");
    EXPECT_EQ(trim_unicode_whitespace(" \t\u0085"), "");
    // Counts characters, not bytes: the three kept here take 3 + 3 + 1 = 7 bytes.
    EXPECT_EQ(first_characters("\u4e2d\u6587ab", 3), "\u4e2d\u6587a");
}

}  // namespace
}  // namespace qelm::content
