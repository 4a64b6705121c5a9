// The asset server behind the shell's custom scheme: answers every request
// of the page from the embedded asset set. Pure apart from the random
// source; safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.h"
#include "config/random_source.h"

namespace qelm::config {

// Written by the web UI into its HTML pages (as nonce="..." of inline style
// and script elements); each one is replaced by a fresh nonce on every load.
inline constexpr std::string_view kStyleNoncePlaceholder = "__QELM_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__QELM_SCRIPT_NONCE__";

struct ServedAsset {
    int status = 200;
    std::string mime_type;
    std::vector<std::uint8_t> body;  // decompressed
    // Set for HTML pages: the policy extended with the page's nonces and
    // script hashes, to be sent as the Content-Security-Policy header.
    std::optional<std::string> content_security_policy;
};

// `request_path` is the URL's path (no query, no fragment), as the webview
// asked for it, percent-escapes included. Routes that name no file are
// answered with index.html. Status 404 only when the set holds no
// index.html; 500 when a stored file cannot be decompressed or no random
// bytes can be had for a page's nonces.
ServedAsset serve_asset(const AppContext& context, std::string_view request_path,
                        const RandomSource& random = system_random);

}  // namespace qelm::config
