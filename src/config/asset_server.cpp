/*
 * Resolves a request path to a stored file, decompresses it and returns it with its content type.
 * Files other than HTML go out at that point without a policy. In an HTML page each nonce
 * placeholder is replaced, and the same nonces, together with the script hashes, are added to the
 * configured policy. Body and policy therefore belong together and must come from the same call.
 */
#include "config/asset_server.h"

#include <algorithm>
#include <array>

#include "config/brotli.h"
#include "config/content_policy.h"
#include "config/content_type.h"
#include "config/request_path.h"

namespace qelm::config {
namespace {

constexpr std::size_t kNonceBytes = 16;

ServedAsset plain_failure(int status, std::string_view text) {
    return ServedAsset{status, "text/plain", std::vector<std::uint8_t>(text.begin(), text.end()), std::nullopt};
}

std::optional<std::string> make_nonce(const RandomSource& random) {
    std::array<std::uint8_t, kNonceBytes> bytes{};
    if (!random(bytes)) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string nonce;
    for (std::uint8_t b : bytes) {
        // High half first: the byte 0x4f adds "4f", so 16 bytes give 32 characters.
        nonce += kHex[b >> 4];
        nonce += kHex[b & 0xF];
    }
    return nonce;
}

// Replaces each occurrence of `placeholder` by its own fresh nonce and adds
// a nonce source for it to `sources`. False when the random source fails.
bool replace_with_nonces(std::vector<std::uint8_t>& page, std::string_view placeholder, const RandomSource& random,
                         std::vector<std::string>& sources) {
    std::vector<std::uint8_t> out;
    out.reserve(page.size());
    auto at = page.begin();
    while (true) {
        auto found = std::search(at, page.end(), placeholder.begin(), placeholder.end());
        // Without a further match, found is the page's end, so this copies the remaining tail
        // before the loop stops.
        out.insert(out.end(), at, found);
        if (found == page.end()) break;
        auto nonce = make_nonce(random);
        if (!nonce) return false;
        out.insert(out.end(), nonce->begin(), nonce->end());
        sources.push_back("'nonce-" + *nonce + "'");
        // The search resumes behind the placeholder in the old page, so inserted nonces are not
        // scanned again.
        at = found + static_cast<std::ptrdiff_t>(placeholder.size());
    }
    page = std::move(out);
    return true;
}

}  // namespace

ServedAsset serve_asset(const AppContext& context, std::string_view request_path, const RandomSource& random) {
    const AssetSet& assets = context.assets;
    auto path = resolve_asset_path(assets, request_path);
    if (!path) return plain_failure(404, "not found");
    // The resolved path must be a key of the file map, because the lookup is dereferenced
    // directly.
    auto body = brotli_decompress(assets.files.find(*path)->second);
    if (!body) return plain_failure(500, "damaged asset " + *path);

    ServedAsset served{200, content_type_for(*path), std::move(*body), std::nullopt};
    // The comparison is exact: a type with a charset suffix would leave the page without nonces
    // and policy.
    if (served.mime_type != "text/html") return served;

    std::vector<std::string> script_sources, style_sources;
    if (!replace_with_nonces(served.body, kScriptNoncePlaceholder, random, script_sources) ||
        !replace_with_nonces(served.body, kStyleNoncePlaceholder, random, style_sources))
        return plain_failure(500, "no random bytes for the page's nonces");
    script_sources.insert(script_sources.end(), assets.global_script_hashes.begin(),
                          assets.global_script_hashes.end());
    // Inline script hashes are added for this page alone, so they do not allow the same script on
    // another page.
    if (auto page = assets.page_script_hashes.find(*path); page != assets.page_script_hashes.end())
        script_sources.insert(script_sources.end(), page->second.begin(), page->second.end());

    std::string policy = context.config.security.content_security_policy;
    policy = add_policy_sources(policy, "script-src", script_sources);
    // Extends the result of the line before, so the policy keeps its script sources as well.
    policy = add_policy_sources(policy, "style-src", style_sources);
    served.content_security_policy = std::move(policy);
    return served;
}

}  // namespace qelm::config
