/*
 * Checks how a program and its arguments become one Windows command line, including the quoting
 * and the input that is refused.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace qelm::platform {
namespace {

struct QuoteCase {
    std::string argument;
    std::string quoted;
};

TEST(WindowsCommandLine, QuotesEachArgumentSoTheRuntimeReadsItBack) {
    // Spaces, tabs, quotes and empty text call for quoting. In a\"b the backslash is doubled and
    // the quote gets one of its own, which gives three backslashes before the quote.
    const QuoteCase cases[] = {
        {"-SPAWN", "-SPAWN"},
        {"", "\"\""},
        {"C:\\Games\\Red Alert 2", "\"C:\\Games\\Red Alert 2\""},
        // A folder ending in a backslash: doubled, or it would escape the quote.
        {"C:\\Games\\Red Alert 2\\", "\"C:\\Games\\Red Alert 2\\\\\""},
        {"C:\\RA2\\", "C:\\RA2\\"},  // nothing to quote: backslashes stay as they are
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},  // a backslash before a quote: both escaped
        {"tab\there", "\"tab\there\""},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"\\\\server\\my share\\", "\"\\\\server\\my share\\\\\""},
        {"红色警戒 2", "\"红色警戒 2\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;
}

TEST(WindowsCommandLine, PutsTheProgramInQuotesAndJoinsArgumentsWithSpaces) {
    auto line = windows_command_line("C:\\Program Files\\QELM80Z\\qelm80z.exe",
                                     {"--probe", "--ra2-dir", "D:\\Games\\RA2\\"});
    ASSERT_TRUE(line.ok()) << line.error();
    EXPECT_EQ(*line, "\"C:\\Program Files\\QELM80Z\\qelm80z.exe\" --probe --ra2-dir D:\\Games\\RA2\\");

    auto bare = windows_command_line("qelm80z.exe", {});
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(*bare, "\"qelm80z.exe\"");
}

// A quote inside the program path is refused. The explicit length 3 keeps the zero byte and the b
// after it in the argument; without it the string would be just "a".
TEST(WindowsCommandLine, RefusesWhatACommandLineCannotCarry) {
    EXPECT_FALSE(windows_command_line("C:\\a\"b.exe", {}).ok());
    EXPECT_FALSE(windows_command_line("C:\\engine.exe", {std::string("a\0b", 3)}).ok());
}

}  // namespace
}  // namespace qelm::platform
