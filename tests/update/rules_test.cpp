/*
 * Checks how two texts that an update relies on are read. parse_content_length takes a decimal
 * number with at most one leading plus and gives nothing for anything else or for a value beyond
 * 64 bits. parse_manifest picks the entry of the named platform out of a JSON object and has a
 * definite message for each way in which the text falls short.
 */
#include <gtest/gtest.h>

#include "update/https_get.h"
#include "update/manifest.h"

namespace qelm::update {
namespace {

TEST(UpdateDownload, ContentLengthValues) {
    // The long values lie on both sides of the 64-bit limit: 2^64 - 1 is read, and one more must
    // give nothing instead of wrapping to 0. In "12 ", "1e3" and "0x10" a number stands at the
    // start, but the whole text has to be a number, so none of them is read as 12, 1 or 0.
    struct Case {
        const char* value;
        std::optional<std::uint64_t> total;
    } cases[] = {
        {"0", 0},
        {"307200", 307200},
        {"+12", 12},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"12 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"++1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_content_length(c.value), c.total) << c.value;
    }
}

TEST(UpdateManifest, ReadsTheEntryOfThisPlatform) {
    // The two entries differ in both url and signature, so taking the wrong one would show.
    auto manifest = parse_manifest(
        R"({"version":"0.2.0","notes":"n","pub_date":"d",
            "platforms":{"linux-x86_64":{"url":"https://h/p","signature":"s"},
                         "windows-x86_64":{"url":"https://h/w","signature":"t"}}})",
        "linux-x86_64");
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->version, "0.2.0");
    EXPECT_EQ(manifest->notes, "n");
    EXPECT_EQ(manifest->pub_date, "d");
    EXPECT_EQ(manifest->url, "https://h/p");
    EXPECT_EQ(manifest->signature, "s");

    // Without notes and pub_date the manifest is still accepted, and the missing notes read as an
    // empty text.
    auto minimal = parse_manifest(R"({"version":"1.0.0","platforms":{"x":{"url":"u","signature":"s"}}})", "x");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->notes, "");

    // Some texts lack more than one thing, which fixes the order of the checks: {"platforms":{}}
    // has neither a version nor an entry for x, and the version is what the message names.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"not json", "the update manifest is not a JSON object"},
        {"[]", "the update manifest is not a JSON object"},
        {R"({"platforms":{}})", "the update manifest has no `version`"},
        {R"({"version":2,"platforms":{}})", "the update manifest's `version` is not a text"},
        {R"({"version":"1.0.0"})", "the update manifest has no `platforms`"},
        {R"({"version":"1.0.0","platforms":{"other":{}}})", "the update manifest has no entry for x"},
        {R"({"version":"1.0.0","platforms":{"x":{"signature":"s"}}})", "the update manifest has no `url`"},
        {R"({"version":"1.0.0","platforms":{"x":{"url":"u"}}})", "the update manifest has no `signature`"},
    };
    for (const auto& c : cases) {
        auto result = parse_manifest(c.text, "x");
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error(), c.error);
    }
}

}  // namespace
}  // namespace qelm::update
