/*
 * Pins the launcher's built-in settings to literal values, so changing one means changing it here
 * too: the content security policy, the window, the bundle and the updater. Further tests cover
 * version parsing and ordering, which the updater relies on to tell newer from older, then the
 * context assembled from these settings and the fixture assets, and the decoding of the window
 * icon. OpenSSL's base64 decoder opens the updater's public key far enough to check its layout.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "config/app_context.h"
#include "config/builtin_config.h"
#include "config/semantic_version.h"
#include "config/window_icon.h"
#include "fixture.h"

namespace qelm::config {
namespace {

// Takes padded base64 on a single line and answers an empty string when the decoder refuses it.
std::string base64_decode(const std::string& text) {
    // Four characters decode to three bytes, so the length of the text is always room enough.
    std::string out(text.size(), '\0');
    int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0) return {};
    // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here. "YQ=="
    // reports 3 bytes written, less 2 for the padding, which leaves the single byte "a".
    std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

TEST(BuiltinConfig, PolicyIsTheExact177Characters) {
    const std::string policy = content_security_policy(GameService::Shipped);
    EXPECT_EQ(policy,
              "default-src 'self'; connect-src 'self' https: wss: http://127.0.0.1:7350 ws://127.0.0.1:7350; "
              "img-src 'self' data: https: http://127.0.0.1:7350; style-src 'self' 'unsafe-inline'");
    // The length repeats what the comparison above already proves, but gives a quick figure when
    // the text is edited.
    EXPECT_EQ(policy.size(), 177u);
    EXPECT_TRUE(builtin_config().security.global_bridge);
}

// The second node is added to connect-src for both http and ws, but to img-src for http alone,
// since pictures are not loaded over a WebSocket.
TEST(BuiltinConfig, LocalServicePolicyAlsoAdmitsTheStandInSecondNode) {
    EXPECT_EQ(content_security_policy(GameService::LocalStandIn),
              "default-src 'self'; connect-src 'self' https: wss: http://127.0.0.1:7350 ws://127.0.0.1:7350 "
              "http://127.0.0.2:7350 ws://127.0.0.2:7350; "
              "img-src 'self' data: https: http://127.0.0.1:7350 http://127.0.0.2:7350; "
              "style-src 'self' 'unsafe-inline'");
}

TEST(BuiltinConfig, TheContextCarriesThePolicyOfTheServiceItWasBuiltFor) {
    EXPECT_EQ(builtin_config().security.content_security_policy, content_security_policy(built_game_service()));
#ifdef QELM_LOCAL_SERVICE
    EXPECT_EQ(built_game_service(), GameService::LocalStandIn);
#else
    // Every build but the one for the local stand-in service ships the fixed policy.
    EXPECT_EQ(built_game_service(), GameService::Shipped);
#endif
}

TEST(BuiltinConfig, IdentityAndTheOneFramelessWindow) {
    BuiltinConfig config = builtin_config();
    EXPECT_EQ(config.product_name, "QELM80Z");
    EXPECT_EQ(config.version, "0.1.4");
    EXPECT_EQ(config.identifier, "com.qelm80z.launcher");
    EXPECT_EQ(config.identifier.size(), 20u);

    // ASSERT, because the next line reads the first element and must not run on an empty list.
    ASSERT_EQ(config.windows.size(), 1u);
    const WindowSpec& main = config.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.start_route, "/login");
    EXPECT_EQ(main.title, "QELM80Z");
    EXPECT_EQ(main.size, (Size{1280, 800}));
    EXPECT_EQ(main.min_size, (Size{1120, 700}));
    EXPECT_FALSE(main.decorations);
    EXPECT_EQ(main.background, (Rgba{11, 16, 19, 255}));
}

TEST(BuiltinConfig, BuildAndBundleSettings) {
    BuiltinConfig config = builtin_config();
    EXPECT_EQ(config.build.frontend_dist, "../dist");
    EXPECT_EQ(config.build.dev_url, "http://localhost:5173");
    // Vectors compare element by element, so the order of the icons is fixed as well as their
    // names.
    EXPECT_EQ(config.bundle.icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/256x256.png", "icons/icon.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
    ASSERT_EQ(config.bundle.external_binaries.size(), 1u);
    EXPECT_EQ(config.bundle.external_binaries[0].source, "binaries/qelm80z");
    EXPECT_EQ(config.bundle.external_binaries[0].installed_as, "qelm80z.exe");
}

TEST(BuiltinConfig, UpdaterHasOneHttpsEndpointAndAMinisignPublicKeyFile) {
    UpdaterSettings updater = builtin_config().updater;
    ASSERT_EQ(updater.endpoints.size(), 1u);
    const std::string& endpoint = updater.endpoints[0];
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    EXPECT_TRUE(endpoint.ends_with("/client/update/latest.json")) << endpoint;
    // The updater requests the endpoint as written, so a "{version}" in it would reach the server
    // unreplaced.
    EXPECT_EQ(endpoint.find('{'), std::string::npos) << "no template variables";

    // The setting is a whole minisign key file encoded once more, hence two decodings below. 152
    // characters are 38 groups of four, so the file has at most 114 bytes.
    EXPECT_EQ(updater.pubkey.size(), 152u);
    EXPECT_EQ(updater.pubkey.find('\n'), std::string::npos);
    std::string file = base64_decode(updater.pubkey);
    ASSERT_TRUE(file.starts_with("untrusted comment: minisign public key ")) << file;
    std::size_t line_end = file.find('\n');
    ASSERT_NE(line_end, std::string::npos);
    std::string key_line = file.substr(line_end + 1);
    ASSERT_TRUE(key_line.ends_with("\n"));
    // The line break has to go first: base64_decode looks for padding at the very end of the text.
    key_line.pop_back();
    std::string key = base64_decode(key_line);
    // 2 bytes of algorithm, 8 of key id and 32 of key make 42.
    ASSERT_EQ(key.size(), 42u) << "algorithm, key id and Ed25519 key";
    EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(SemanticVersion, ParsesStrictVersionsAndRefusesTheRest) {
    auto version = parse_semantic_version("0.1.4");
    ASSERT_TRUE(version.ok());
    EXPECT_EQ(version->major, 0u);
    EXPECT_EQ(version->minor, 1u);
    EXPECT_EQ(version->patch, 4u);
    EXPECT_EQ(version->to_string(), "0.1.4");

    // A hyphen inside an identifier belongs to it, so "x-y" stays whole. Build identifiers may
    // have leading zeros, as "05" does, while a numeric pre-release identifier may not: "1.2.3-01"
    // is among the refused ones below.
    auto full = parse_semantic_version("1.22.333-rc.1.x-y+build.05");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
    EXPECT_EQ(full->build, (std::vector<std::string>{"build", "05"}));
    EXPECT_EQ(full->to_string(), "1.22.333-rc.1.x-y+build.05");

    // Parsing is strict: no "v", no missing or extra number, no empty identifier, no trailing
    // space. The last entry is well formed but exceeds the 64-bit maximum of about 1.8e19, so it
    // must be refused and not wrap.
    for (const char* bad : {"", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3+",
                            "1.2.3-a..b", "1.2.-3", "1.2.3 ", "1.2.3-a_b", "99999999999999999999.0.0"}) {
        auto parsed = parse_semantic_version(bad);
        EXPECT_FALSE(parsed.ok()) << bad;
        // The error text is read just when there is one; a wrongly accepted version has already
        // been reported above.
        if (!parsed.ok()) {
            EXPECT_EQ(parsed.error(), "invalid semantic version \"" + std::string(bad) + "\"");
        }
    }
}

TEST(SemanticVersion, PrecedenceFollowsTheRules) {
    // Lowest first, each neighbouring pair showing one rule. Numbers compare as numbers, so 0.1.4
    // is below 0.1.10 and beta.2 below beta.11, though text order says otherwise. A shorter list
    // of equal identifiers is lower, a number is below a word, and a pre-release is below its
    // release.
    const char* ordered[] = {"0.1.4",         "0.1.10",       "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta",    "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",  "1.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        auto older = parse_semantic_version(ordered[i]), newer = parse_semantic_version(ordered[i + 1]);
        ASSERT_TRUE(older.ok() && newer.ok());
        EXPECT_LT(compare_precedence(*older, *newer), 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_GT(compare_precedence(*newer, *older), 0) << ordered[i + 1] << " > " << ordered[i];
    }
    // Build metadata has no say in precedence, so the updater does not see such a pair as older
    // and newer.
    EXPECT_EQ(compare_precedence(*parse_semantic_version("1.0.0+a"), *parse_semantic_version("1.0.0+b")), 0);
}

TEST(AppContext, CarriesConfigPackageAssetsPermissionsAndIcon) {
    AssetSet assets = fixture_asset_set();
    // Counted before the set is moved into the context, after which it can no longer be relied on.
    const std::size_t file_count = assets.files.size();
    auto context = build_app_context(std::move(assets));
    ASSERT_TRUE(context.ok()) << context.error();

    EXPECT_EQ(context->config.identifier, "com.qelm80z.launcher");
    EXPECT_EQ(context->assets.files.size(), file_count);
    EXPECT_EQ(context->package.name, "QELM80Z");
    EXPECT_EQ(context->package.version.to_string(), "0.1.4");
    EXPECT_TRUE(context->package.authors.empty());
    EXPECT_TRUE(context->package.description.empty());
    EXPECT_FALSE(context->package.package_name.empty());
    EXPECT_TRUE(context->permissions.allowed.contains("shell:event.listen"));

    ASSERT_TRUE(context->default_window_icon.has_value());
    const WindowIcon& icon = *context->default_window_icon;
    EXPECT_EQ(icon.width, 256u);
    EXPECT_EQ(icon.height, 256u);
    ASSERT_EQ(icon.rgba.size(), 256u * 256u * 4u);
    // Four bytes per pixel with alpha last, so index 3 is the alpha of the top left pixel.
    EXPECT_EQ(icon.rgba[3], 0) << "the rounded corner is transparent";
    // Row 128, column 20: (128 * 256 + 20) * 4 + 3 = 131155, a point near the left edge at half
    // height.
    EXPECT_EQ(icon.rgba[(128 * 256 + 20) * 4 + 3], 255) << "the body is opaque";
}

// The bytes start like a PNG signature and then depart from it, so a look at the first four alone
// would accept them. Empty input must also give no icon.
TEST(WindowIcon, UnreadableImageGivesNoIcon) {
    const std::uint8_t not_png[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_FALSE(decode_png_icon(not_png).has_value());
    EXPECT_FALSE(decode_png_icon({}).has_value());
}

}  // namespace
}  // namespace qelm::config
