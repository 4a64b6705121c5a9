/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions. Ill-formed input is not
 * refused but shown with U+FFFD where it cannot be decoded, so the validity functions are tested
 * beside the conversions: the converted text alone does not tell that something was replaced.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

namespace qelm::platform {
namespace {

TEST(Utf16, RoundTripsEveryPlane) {
    // Covers UTF-8 sequences of one to four bytes. The last character lies beyond U+FFFF, so in
    // UTF-16 it takes the surrogate pair D83C DFAE.
    const std::string text = "ra2 \xC3\xA9 \xE7\xBA\xA2\xE8\xAD\xA6 \xF0\x9F\x8E\xAE";  // é 红警 🎮
    auto wide = utf8_to_utf16(text);
    EXPECT_EQ(wide, u"ra2 \u00e9 \u7ea2\u8b66 \U0001F3AE");
    EXPECT_EQ(utf16_to_utf8(wide), text);
}

struct LossyCase {
    std::string bytes;
    std::string shown;
};

TEST(Utf16, ShowsIllFormedUtf8AsReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const LossyCase cases[] = {
        {"a\xFF" "b", "a" + r + "b"},
        {"\xC0\xAF", r + r},                // overlong: each byte on its own
        {"\xE7\xBA", r},                    // truncated: one for the valid beginning
        {"\xE7\xBA" "x", r + "x"},
        {"\xED\xA0\x80", r + r + r},        // an encoded surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\xF0\x9F\x8E", r},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lossy_utf8(c.bytes), c.shown);
        EXPECT_FALSE(is_valid_utf8(c.bytes));
        // The way through UTF-16 has to replace the same bytes as lossy_utf8 does, one for one.
        EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(c.bytes)), c.shown);
    }
}

TEST(Utf16, ShowsUnpairedSurrogatesAsReplacementCharacters) {
    std::u16string lone_high = u"a";
    lone_high += char16_t(0xD83C);
    lone_high += u"b";
    std::u16string lone_low(1, char16_t(0xDF2E));
    EXPECT_EQ(utf16_to_utf8(lone_high), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf16_to_utf8(lone_low), "\xEF\xBF\xBD");
    EXPECT_FALSE(is_valid_utf16(lone_high));
    EXPECT_TRUE(is_valid_utf16(u"\U0001F3AE"));
}

}  // namespace
}  // namespace qelm::platform
