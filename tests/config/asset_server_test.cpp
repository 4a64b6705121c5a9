/*
 * Exercises serve_asset over the fixture set: which file answers a path, with which content type,
 * policy and nonces, and which status a failure gives. The random source is a parameter, and the
 * tests choose it by need: all zeros where bodies are compared byte for byte, a counter where
 * placeholders must be told apart, and the default where freshness matters. Expected bodies come
 * from the fixture files, with their placeholders filled in by the helpers here.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "config/asset_server.h"
#include "config/builtin_config.h"
#include "config/content_type.h"
#include "fixture.h"

namespace qelm::config {
namespace {

using testing::read_fixture;

AppContext fixture_context() {
    auto context = build_app_context(fixture_asset_set());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(context.ok());
    return std::move(*context);
}

// Makes each nonce the same known text, 32 zeros, so a served page can be predicted in full.
bool zero_random(std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), 0);
    return true;
}

// Each call gives bytes that all equal the call's number: nonces 0101..., 0202...
RandomSource counting_random() {
    // The counter is shared, so copies of the returned function go on with one count instead of
    // each starting again. The first call fills with 1, which keeps it distinct from zero_random.
    auto calls = std::make_shared<std::uint8_t>(0);
    return [calls](std::span<std::uint8_t> out) {
        ++*calls;
        std::fill(out.begin(), out.end(), *calls);
        return true;
    };
}

// The text form of a 16-byte nonce whose bytes are all equal: '0' and '1' give "0101...01", 32
// characters.
std::string nonce_of(char digit_pair_first, char digit_pair_second) {
    std::string nonce;
    // The braces append two characters; a plain sum of the two would add their codes into one.
    for (int i = 0; i < 16; ++i) nonce += {digit_pair_first, digit_pair_second};
    return nonce;
}

std::string body_text(const ServedAsset& served) { return {served.body.begin(), served.body.end()}; }

// Puts one nonce in the place of all style and script placeholders, so it predicts a page only
// when the random source repeats itself, as zero_random does. Each search starts from the
// beginning again, and ends because a hex nonce contains no placeholder.
std::string with_nonces(std::string page, const std::string& nonce) {
    for (const auto placeholder : {kStyleNoncePlaceholder, kScriptNoncePlaceholder})
        for (auto at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder))
            page.replace(at, placeholder.size(), nonce);
    return page;
}

// A path without a file of its own still answers 200 with the index page, which lets client routes
// such as /rooms/42/chat load directly. "/docs" shows the steps before that: the set has neither
// "/docs" nor "/docs.html", so "/docs/index.html" answers. Escapes are decoded in either letter
// case, and a raw UTF-8 name finds the same file.
TEST(AssetServer, AnswersEveryRequestPathFromTheSet) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/login", "/index.html"},
        {"/lobby/", "/index.html"},
        {"/rooms/42/chat", "/index.html"},
        {"/index", "/index.html"},                      // + ".html"
        {"/help", "/help.html"},                        // + ".html"
        {"/docs", "/docs/index.html"},                  // + "/index.html"
        {"/docs/", "/docs/index.html"},
        {"/assets/index-Fx7a.js", "/assets/index-Fx7a.js"},
        {"/assets/index-Fx7a.js/", "/assets/index-Fx7a.js"},
        {"/assets/index-Qw3e.css", "/assets/index-Qw3e.css"},
        {"/img/logo.svg", "/img/logo.svg"},
        {"/img/logo%2Esvg", "/img/logo.svg"},
        {"/img/map%20caf%C3%A9.svg", "/img/map caf\xC3\xA9.svg"},
        {"/img/map%20caf%c3%a9.svg", "/img/map caf\xC3\xA9.svg"},
        {"/img/map caf\xC3\xA9.svg", "/img/map caf\xC3\xA9.svg"},
        {"/assets/index-Gone1.js", "/index.html"},      // a chunk the set does not hold
        {"/assets/index-Fx7a", "/index.html"},          // no extension is guessed
        {"/Assets/index-Fx7a.js", "/index.html"},       // case-sensitive
        // Invalid escapes and ill-formed UTF-8 are names like any other.
        {"/img/logo%2", "/index.html"},
        {"/%zz", "/index.html"},
        {"/img/logo.svg%E9", "/index.html"},
        // Dot segments and NUL never leave the set and are not resolved.
        {"/img/../assets/index-Fx7a.js", "/index.html"},
        {"/img/%2e%2e/assets/index-Fx7a.js", "/index.html"},
        {"/../../../etc/passwd", "/index.html"},
        {"/%2e%2e%2f%2e%2e%2fetc%2fpasswd", "/index.html"},
        {"/docs/..", "/index.html"},
        {"/assets/index-Fx7a.js%00", "/index.html"},
        {"/help%00", "/index.html"},
        {"/docs%00/", "/index.html"},
    };
    const AppContext context = fixture_context();
    const std::string zeros = nonce_of('0', '0');
    for (const auto& [request, file] : cases) {
        SCOPED_TRACE(request);
        ServedAsset served = serve_asset(context, request, zero_random);
        EXPECT_EQ(served.status, 200);
        // Files without placeholders pass through with_nonces unchanged, so one comparison serves
        // pages, scripts and pictures alike.
        EXPECT_EQ(body_text(served), with_nonces(read_fixture(file), zeros)) << "expected " << file;
        // Taken from the file, not the request: "/login" has no extension, yet it is answered by a
        // page and must carry a policy.
        const bool html = std::string_view(file).ends_with(".html");
        EXPECT_EQ(served.mime_type, content_type_for(file));
        EXPECT_EQ(served.content_security_policy.has_value(), html);
    }
}

// The missing chunk is the telling case: its name ends in .js, but the answer is the index page
// and must be labelled text/html.
TEST(AssetServer, ContentTypeFollowsTheServedFileNotTheRequest) {
    const AppContext context = fixture_context();
    EXPECT_EQ(serve_asset(context, "/assets/index-Fx7a.js").mime_type, "text/javascript");
    EXPECT_EQ(serve_asset(context, "/assets/index-Qw3e.css").mime_type, "text/css");
    EXPECT_EQ(serve_asset(context, "/img/logo.svg").mime_type, "image/svg+xml");
    EXPECT_EQ(serve_asset(context, "/assets/index-Gone1.js").mime_type, "text/html");
}

TEST(AssetServer, IndexPolicyListsStyleNonceAndEveryScriptHash) {
    const AppContext context = fixture_context();
    // The style nonce is appended to the end of the configured policy, and a script-src follows
    // it. That holds the hashes shared by all pages first, then the hash of this page's own inline
    // script.
    ServedAsset served = serve_asset(context, "/login", zero_random);
    ASSERT_TRUE(served.content_security_policy.has_value());
    const std::string nonce = nonce_of('0', '0');
    // The configured policy ends with its style-src, which takes the nonce.
    EXPECT_EQ(*served.content_security_policy,
              context.config.security.content_security_policy + " 'nonce-" + nonce + "'; "
              "script-src 'self' " + std::string(testing::kChunkScriptHash) + " " + testing::kIndexScriptHash + " " +
                  testing::kBuildScriptHash + " " + testing::kBootInlineHash);
    EXPECT_NE(body_text(served).find("<style nonce=\"" + nonce + "\">"), std::string::npos);
    EXPECT_EQ(body_text(served).find("__QELM_"), std::string::npos);
}

TEST(AssetServer, EveryPlaceholderGetsItsOwnNonce) {
    const AppContext context = fixture_context();
    // This page has two script placeholders and none for style. Each takes its own call to the
    // random source, so they become 01... and 02... in page order. In script-src both nonces stand
    // before the hashes.
    ServedAsset served = serve_asset(context, "/docs/", counting_random());
    const std::string first = nonce_of('0', '1'), second = nonce_of('0', '2');
    const std::string page = body_text(served);
    EXPECT_NE(page.find("nonce=\"" + first + "\" data-src"), std::string::npos) << page;
    EXPECT_NE(page.find("nonce=\"" + second + "\" src="), std::string::npos) << page;
    ASSERT_TRUE(served.content_security_policy.has_value());
    EXPECT_NE(served.content_security_policy->find("script-src 'self' 'nonce-" + first + "' 'nonce-" + second +
                                                    "' " + testing::kChunkScriptHash + " " +
                                                    testing::kIndexScriptHash + " " + testing::kBuildScriptHash +
                                                    " " + testing::kDocsInlineHash),
              std::string::npos)
        << *served.content_security_policy;
    // Browsers ignore 'unsafe-inline' once a nonce stands beside it, so an unneeded style nonce
    // would block this page's inline styles. The "; " in the searched text proves that nothing was
    // appended.
    EXPECT_NE(served.content_security_policy->find("style-src 'self' 'unsafe-inline'; "), std::string::npos)
        << "no style placeholder, no style nonce";
}

TEST(AssetServer, NonceIsFreshOnEveryLoadAndMatchesTheHeader) {
    const AppContext context = fixture_context();
    // 16 random bytes written as 32 lower-case hex digits.
    const std::regex nonce_attribute("<style nonce=\"([0-9a-f]{32})\">");
    std::set<std::string> seen;
    for (int load = 0; load < 2; ++load) {
        // No random source is passed, so this runs the default one.
        ServedAsset served = serve_asset(context, "/");
        std::smatch match;
        // Needs a name of its own: the match keeps iterators into this string, and a temporary
        // would be gone before match[1] is read.
        const std::string page = body_text(served);
        ASSERT_TRUE(std::regex_search(page, match, nonce_attribute)) << page;
        const std::string nonce = match[1];
        EXPECT_NE(served.content_security_policy->find("'nonce-" + nonce + "'"), std::string::npos);
        seen.insert(nonce);
    }
    // The set drops duplicates, so two entries mean that the two loads had different nonces.
    EXPECT_EQ(seen.size(), 2u);
}

TEST(AssetServer, FailuresAreAnswersNotCrashes) {
    AppContext context = fixture_context();
    // Without random bytes there is no page at all, rather than one with a guessable nonce.
    ServedAsset no_random = serve_asset(context, "/", [](std::span<std::uint8_t>) { return false; });
    EXPECT_EQ(no_random.status, 500);
    EXPECT_FALSE(no_random.content_security_policy.has_value());
    EXPECT_EQ(serve_asset(context, "/img/logo.svg", [](std::span<std::uint8_t>) { return false; }).status, 200)
        << "only pages need random bytes";

    // Not a valid compressed stream. A file that is in the set but cannot be unpacked must answer
    // 500 and not fall back to the index page. Static storage keeps the bytes valid while the
    // context may refer to them.
    static const std::uint8_t damaged[] = {1, 2, 3, 4};
    context.assets.files["/img/logo.svg"] = damaged;
    EXPECT_EQ(serve_asset(context, "/img/logo.svg").status, 500);

    // With the index page gone the last fallback is missing too, which is when 404 appears.
    context.assets.files.clear();
    EXPECT_EQ(serve_asset(context, "/").status, 404);
}

}  // namespace
}  // namespace qelm::config
