/*
 * Checks the base64 encoder against known texts and a long round trip, and the decoder against
 * inputs for which it must give no value rather than a partial one.
 */
#include <gtest/gtest.h>

#include "base/base64.h"

namespace qelm {
namespace {

TEST(Base64, RoundTripsEveryLengthAndByte) {
    const std::pair<std::string, std::string> known[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
    };
    for (const auto& [plain, encoded] : known) {
        Bytes bytes(plain.begin(), plain.end());
        EXPECT_EQ(encode_base64(bytes), encoded);
        EXPECT_EQ(decode_base64(encoded), bytes) << encoded;
    }
    Bytes all;
    // This makes 769 bytes. As 37 is odd, i * 37 modulo 256 passes through every byte value, and
    // the one byte beyond a multiple of three needs double padding.
    for (int i = 0; i < 256 * 3 + 1; ++i) all.push_back(std::uint8_t(i * 37));
    EXPECT_EQ(decode_base64(encode_base64(all)), all);
}

TEST(Base64, RefusesTextThatIsNotPaddedBase64) {
    for (std::string_view text : {"Zg", "Zg=", "Z===", "====", "Zg=A", "Zg==Zm9v", "Zm9v!A==", "Zm 9", "Zm9v\n",
                                  " Zm9v", "\nZm9v", "Zm9-", "Zm9_"})
        EXPECT_FALSE(decode_base64(text).has_value()) << text;
}

}  // namespace
}  // namespace qelm
