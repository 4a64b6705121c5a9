/*
 * Supplies fixed configuration: one HTML page, its script, a content policy and a short list of
 * permitted shell commands. The asset and permission arguments are ignored, so answers depend only
 * on the path, command, window label and page locality passed in.
 */
#include "shell/gtk/config_stub.h"

#include <set>

namespace qelm::config {

namespace {

const char* const kPage = R"HTML(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>QELM80Z</title>
<script type="module" src="/assets/index.js"></script></head>
<body style="background:#0b1013;color:#f2f3f5"><div id="app" data-qelm-drag-region>QELM80Z</div></body></html>
)HTML";

// Loaded as a module, which permits the top-level await. It is a separate asset because the
// policy's default-src 'self' does not admit inline scripts.
const char* const kScript = R"JS(
if (window.__QELM__) await window.__QELM__.invoke('qelm_page_ready', {});
)JS";

const char* const kPolicy =
    "default-src 'self'; connect-src 'self' https: wss: http://127.0.0.1:7350 ws://127.0.0.1:7350; "
    "img-src 'self' data: https: http://127.0.0.1:7350; style-src 'self' 'unsafe-inline'";

}  // namespace

AssetSet embedded_assets() { return {}; }

AppContext build_app_context(AssetSet assets) { return AppContext{{}, assets, {}}; }

Status decide_shell_command(const PermissionSet&, std::string_view command,
                            std::string_view window_label, bool page_is_local) {
    static const std::set<std::string_view> allowed = {
        "window.start_dragging", "window.internal_toggle_maximize", "window.is_maximized",
        "window.is_minimized",   "window.is_visible",               "window.is_focused",
        "window.title",          "app.name",                        "app.version",
    };
    // Strips the prefix: "shell:window.title" becomes "window.title". Without a colon, find gives
    // npos, adding 1 wraps to 0, and the whole name is kept.
    std::string_view key = command.substr(command.find(':') + 1);
    if (page_is_local && window_label == "main" && allowed.count(key)) return {};
    return fail(std::string(key) + " not allowed");
}

ServedAsset serve_asset(const AppContext&, std::string_view request_path, const RandomSource&) {
    ServedAsset served;
    std::string body;
    if (request_path == "/assets/index.js") {
        served.mime = "text/javascript";
        body = kScript;
    } else {
        // Every other path, such as "/login", gets the page with status 200, and only the page
        // carries the policy.
        served.mime = "text/html";
        body = kPage;
        served.csp = kPolicy;
    }
    served.body.assign(body.begin(), body.end());
    return served;
}

}  // namespace qelm::config
