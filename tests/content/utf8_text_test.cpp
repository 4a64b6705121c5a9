/*
 * Checks that the validity test and the lenient decoder agree: valid text comes back unchanged,
 * and invalid text comes back with replacement characters.
 */
#include <gtest/gtest.h>

#include "content/unicode_text.h"

namespace qelm::content {
namespace {

TEST(Utf8Text, ValidityAndLenientDecoding) {
    struct Case {
        std::string bytes;
        bool valid;
        std::string lossy;
    };
    const std::string r = "\xEF\xBF\xBD";
    // The number of replacements follows how far a sequence could still have become valid. E2 82
    // is a good beginning, hence one; E0 cannot be followed by 80, hence one for each of the three
    // bytes.
    const Case cases[] = {
        {"plain", true, "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE"},
        {"a\xFF" "b", false, "a" + r + "b"},
        {"\xC3", false, r},
        {"\xE2\x82", false, r},                // a truncated sequence is one replacement
        {"\xE0\x80\x80", false, r + r + r},    // overlong
        {"\xED\xA0\x80", false, r + r + r},    // surrogate
        {"\xF4\x90\x80\x80", false, r + r + r + r},  // past U+10FFFF
        {"\xC0\xAF", false, r + r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
        EXPECT_EQ(lossy_utf8(c.bytes), c.lossy);
    }
}

}  // namespace
}  // namespace qelm::content
