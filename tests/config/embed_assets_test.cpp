/*
 * Tests how a frontend folder becomes the embedded asset set: files are collected and compressed,
 * script files and inline scripts are hashed for the policy. The decompressor used when serving is
 * run against the compressor used when embedding, so the two must agree on the stream. Expected
 * values come from the fixture files on disk and from fixed hashes, not from the code under test.
 */
#include <gtest/gtest.h>

#include "config/brotli.h"
#include "embed_assets/asset_embedding.h"
#include "embed_assets/inline_scripts.h"
#include "fixture.h"

namespace qelm {
namespace {

using config::fixture_asset_set;
using testing::fixture_dist;
using testing::read_fixture;

TEST(EmbedAssets, EveryFixtureFileDecompressesToItsBytes) {
    const config::AssetSet set = fixture_asset_set();
    std::size_t files_on_disk = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture_dist())) {
        if (!entry.is_regular_file()) continue;
        ++files_on_disk;
        // generic_string gives forward slashes on Windows too, as the keys of the set need.
        const std::string url_path = "/" + entry.path().lexically_relative(fixture_dist()).generic_string();
        auto found = set.files.find(url_path);
        ASSERT_NE(found, set.files.end()) << url_path;
        auto bytes = config::brotli_decompress(found->second);
        ASSERT_TRUE(bytes.has_value()) << url_path;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), read_fixture(url_path)) << url_path;
    }
    // The loop proves that each file on disk is in the set; equal counts prove that the set holds
    // nothing else.
    EXPECT_EQ(set.files.size(), files_on_disk);
    EXPECT_TRUE(set.files.contains("/img/map caf\xC3\xA9.svg"));
}

TEST(EmbedAssets, HashesMatchOpensslOverScriptsAndInlineScripts) {
    const config::AssetSet set = fixture_asset_set();
    // Sorted by the hash text, not by the file name.
    EXPECT_EQ(set.global_script_hashes, (std::vector<std::string>{testing::kChunkScriptHash, testing::kIndexScriptHash,
                                                                  testing::kBuildScriptHash}));
    // A page without inline scripts still has an entry, with an empty list: help.html is the
    // third.
    EXPECT_EQ(set.page_script_hashes.size(), 3u);
    EXPECT_EQ(set.page_script_hashes.at("/index.html"), std::vector<std::string>{testing::kBootInlineHash});
    EXPECT_EQ(set.page_script_hashes.at("/docs/index.html"), std::vector<std::string>{testing::kDocsInlineHash});
    EXPECT_TRUE(set.page_script_hashes.at("/help.html").empty());
}

// Covers the ways markup can mislead a simple search. Tag and attribute names match in any letter
// case, data-src is not src, and neither ">" nor "src=" counts inside a quoted value. Line breaks
// stay in the result, because the browser hashes the exact text between the tags. An empty element
// gives one empty script, an unclosed one gives none.
TEST(EmbedAssets, InlineScriptsAreTheElementsWithoutSrc) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"<script>a()</script>", {"a()"}},
        {"<SCRIPT type=\"module\">b()</Script >", {"b()"}},
        {"<script src=\"/x.js\"></script><script>c()</script>", {"c()"}},
        {"<script SRC=/x.js></script>", {}},
        {"<script data-src=\"x\" nonce='n'>d()</script>", {"d()"}},
        {"<script title=\"a>b src=c\">e()</script>", {"e()"}},
        {"<script defer>\n  f();\n</script>", {"\n  f();\n"}},
        {"<script></script>", {""}},
        {"<scripts>no</scripts><script-x>no</script-x>", {}},
        {"<script>unclosed", {}},
        {"<script src", {}},
        {"<p>x</p>", {}},
    };
    for (const auto& [html, expected] : cases) EXPECT_EQ(embed::inline_scripts(html), expected) << html;
}

// The single quotes are part of the result, since a hash in a policy's source list is written with
// them.
TEST(EmbedAssets, HashSourceOfKnownText) {
    // printf 'alert(1)' | openssl dgst -sha256 -binary | base64
    EXPECT_EQ(embed::sha256_source("alert(1)"), "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
}

TEST(Brotli, RoundTripsLargeAndRefusesBrokenStreams) {
    std::vector<std::uint8_t> input(3 * 1024 * 1024);
    // The value changes about every 585 bytes (4096 / 7), and these long runs compress far below a
    // tenth of the 3 MiB.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>((i * 7) / 4096);
    auto compressed = embed::brotli_compress(input);
    ASSERT_FALSE(compressed.empty());
    ASSERT_LT(compressed.size() * 10, input.size()) << "the decoder has to grow its buffer";
    auto output = config::brotli_decompress(compressed);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(*output, input);

    // Losing its last bytes leaves the stream unfinished, and the output so far must not pass for
    // the whole file.
    std::vector<std::uint8_t> truncated(compressed.begin(), compressed.end() - 4);
    EXPECT_FALSE(config::brotli_decompress(truncated).has_value());
    std::vector<std::uint8_t> trailing = compressed;
    // One byte after a complete stream is refused as well, so an entry has to be exactly one
    // stream.
    trailing.push_back(0);
    EXPECT_FALSE(config::brotli_decompress(trailing).has_value());

    // Even no input gives a stream with bytes in it, and unpacking that yields an empty vector,
    // which is distinct from the nullopt of a failure.
    auto empty = embed::brotli_compress({});
    ASSERT_FALSE(empty.empty());
    EXPECT_EQ(config::brotli_decompress(empty), std::vector<std::uint8_t>{});
}

TEST(EmbedAssets, MissingFolderIsAnError) {
    auto assets = embed::collect_assets(fixture_dist() / "no-such-folder");
    ASSERT_FALSE(assets.ok());
    EXPECT_NE(assets.error().find("no folder"), std::string::npos);
}

}  // namespace
}  // namespace qelm
