// The launcher's fixed application configuration: product identity, the one
// window, the page's content-security policy, the build and bundle settings
// and the updater's settings. Everything here is decided when the program is
// built; nothing is read at run time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::config {

inline constexpr std::string_view kProductName = "QELM80Z";
inline constexpr std::string_view kVersion = "0.1.4";
inline constexpr std::string_view kIdentifier = "com.qelm80z.launcher";
inline constexpr std::string_view kMainWindowLabel = "main";

// The page's policy as configured; the asset server extends it with nonces
// and script hashes for every HTML page it serves.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; "
    "connect-src 'self' https: wss: http://127.0.0.1:7350 ws://127.0.0.1:7350; "
    "img-src 'self' data: https: http://127.0.0.1:7350; "
    "style-src 'self' 'unsafe-inline'";

// The game service a build's page talks to, fixed by the web UI's build mode
// (QELM_WEB_MODE): the shipped service, or the local stand-in service, whose
// second node listens on 127.0.0.2:7350.
enum class GameService { Shipped, LocalStandIn };

// The policy for a page of `service`: the one above, and for the local
// stand-in also its second node, in plain HTTP and WebSocket and for images.
std::string content_security_policy(GameService service);

// The service this program's page was built for.
GameService built_game_service();

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const Rgba&) const = default;
};

struct Size {
    std::uint32_t width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// One window the shell creates before the set-up hook runs. Settings not
// listed stay at the shell's defaults (visible, resizable, maximizable,
// minimizable, closable, focused, file drops on, not centred).
struct WindowSpec {
    std::string label;
    std::string start_route;  // an application route, served from the asset set
    std::string title;
    Size size;
    Size min_size;
    bool decorations = true;
    Rgba background;
};

struct SecurityConfig {
    std::string content_security_policy;
    // The shell injects its bridge object into every page.
    bool global_bridge = true;
};

struct BuildSettings {
    std::string frontend_dist;  // relative to the native project
    std::string dev_url;        // development builds only
};

struct ExternalBinary {
    std::string source;        // as it lies in the source tree
    std::string installed_as;  // beside the launcher
};

struct BundleSettings {
    std::vector<std::string> icons;
    std::vector<ExternalBinary> external_binaries;
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    // Base64 text of a minisign public-key file (comment line and key line).
    std::string pubkey;
};

struct BuiltinConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowSpec> windows;
    SecurityConfig security;
    BuildSettings build;
    BundleSettings bundle;
    UpdaterSettings updater;
};

BuiltinConfig builtin_config();

}  // namespace qelm::config
