/*
 * Checks the text functions that turn a request path into a relative file path, choose a content
 * type and extend a content policy. The path tests go from the parts to the whole: percent
 * decoding, UTF-8 repair, then the normalization whose result depends on the order of its steps.
 * Each test is a table or list of inputs with exact outputs, and none touches the disk or shares
 * changing state.
 */
#include <gtest/gtest.h>

#include "config/content_policy.h"
#include "config/content_type.h"
#include "config/request_path.h"

namespace qelm::config {
namespace {

// U+FFFD in UTF-8. A std::string rather than a literal, so that the rows below can join it with +.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(RequestPath, PercentDecodingKeepsInvalidEscapes) {
    // A "%" without two hex digits stays, and scanning goes on right behind it: "%%41" keeps the
    // first "%" and decodes "%41", giving "%A". The expected side is a std::string because a
    // literal would end at the NUL of "%00".
    const std::pair<const char*, std::string> cases[] = {
        {"%41%42c", "ABc"},
        {"a%2fb%2Fc", "a/b/c"},
        {"%zz", "%zz"},
        {"%4", "%4"},
        {"%", "%"},
        {"%%41", "%A"},
        {"%4g%41", "%4gA"},
        {"%00", std::string(1, '\0')},
        {"100%", "100%"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(percent_decode(input), expected) << input;
}

TEST(RequestPath, IllFormedUtf8IsReplaced) {
    // The number of replacements matters. F0 9F 98 is a valid start cut short and yields one, but
    // ED may not be followed by A0, so each byte of ED A0 80 is replaced on its own.
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a\xE9z", "a" + kReplacement + "z"},
        {"\xF0\x9F\x98", kReplacement},                              // cut short: one replacement
        {"\xF0\x9F\x98z", kReplacement + "z"},                       // the breaking byte is kept
        {"\xC0\xAF", kReplacement + kReplacement},                   // overlong
        {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},  // surrogate
        {"\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},  // past U+10FFFF
        {"\x80", kReplacement},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(to_valid_utf8(input), expected);
}

TEST(RequestPath, NormalizesInTheFixedOrder) {
    // "//" loses its trailing slash, then its leading one, and the empty rest becomes index.html.
    // Only one slash goes at each end, so "/lobby//" keeps one. Dot segments are decoded but not
    // resolved.
    const std::pair<const char*, std::string> cases[] = {
        {"/", "index.html"},
        {"", "index.html"},
        {"//", "index.html"},
        {"///", "/"},  // one trailing and one leading "/" dropped
        {"/login", "login"},
        {"/lobby/", "lobby"},
        {"/lobby//", "lobby/"},
        {"/img/map%20caf%C3%A9.svg", "img/map caf\xC3\xA9.svg"},
        {"/a%2F", "a/"},  // the trailing "/" is dropped before decoding
        {"/%E9", kReplacement},
        {"/%2e%2e/%2e%2e/etc/passwd", "../../etc/passwd"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(normalize_request_path(input), expected) << input;
}

TEST(ContentType, FollowsTheExtension) {
    // Case is ignored, as in "hero.JPG", and only a dot in the last segment counts: "/dir.v2/file"
    // has no extension.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},         {"/assets/a.js", "text/javascript"},
        {"/assets/a.css", "text/css"},        {"/img/a.svg", "image/svg+xml"},
        {"/icons/32x32.png", "image/png"},    {"/img/hero.JPG", "image/jpeg"},
        {"/fonts/a.woff2", "font/woff2"},     {"/data.json", "application/json"},
        {"/LICENSE", "application/octet-stream"}, {"/dir.v2/file", "application/octet-stream"},
        {"/a.unknown", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(ContentPolicy, AddsSourcesToANamedOrNewDirective) {
    const std::string policy = "default-src 'self'; style-src 'self' 'unsafe-inline'";
    EXPECT_EQ(add_policy_sources(policy, "style-src", {"'nonce-1'"}),
              "default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-1'");
    // A missing directive is appended with 'self' first. Once script-src exists, default-src no
    // longer applies to scripts, so without it the page's own scripts would be blocked.
    EXPECT_EQ(add_policy_sources(policy, "script-src", {"'nonce-2'", "'sha256-x'"}),
              "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'nonce-2' 'sha256-x'");
    EXPECT_EQ(add_policy_sources(policy, "script-src", {}), policy);
    // Names match without regard to case and keep their spelling. Empty directives and outer
    // spaces go, inner spaces stay.
    EXPECT_EQ(add_policy_sources(" Script-Src  'self' ;; img-src data: ;", "script-src", {"'a'"}),
              "Script-Src  'self' 'a'; img-src data:");
    // The whole name must match; script-src is only a prefix here.
    EXPECT_EQ(add_policy_sources("script-src-elem 'self'", "script-src", {"'a'"}),
              "script-src-elem 'self'; script-src 'self' 'a'");
    EXPECT_EQ(add_policy_sources("", "style-src", {"'a'"}), "style-src 'self' 'a'");
}

}  // namespace
}  // namespace qelm::config
