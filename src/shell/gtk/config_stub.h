// Stand-in for the application configuration until its library is merged:
// the window record, the page policy, the permission decision and the asset
// server, with a one-page asset set. Deleted when the configuration lands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/json.h"
#include "ipc/result.h"

namespace qelm::config {

struct WindowSpec {
    std::string label = "main";
    std::string url = "/login";
    std::string title = "QELM80Z";
    int width = 1280, height = 800, min_width = 1120, min_height = 700;
    std::uint8_t background[4] = {11, 16, 19, 255};
};

struct BuiltinConfig {
    std::string product_name = "QELM80Z";
    std::string version = "0.1.4";
    std::string identifier = "com.qelm80z.launcher";
    WindowSpec window;
};

struct AssetSet {};
struct PermissionSet {};

struct AppContext {
    BuiltinConfig config;
    AssetSet assets;
    PermissionSet permissions;
};

AssetSet embedded_assets();
AppContext build_app_context(AssetSet assets);

Status decide_shell_command(const PermissionSet& set, std::string_view command,
                            std::string_view window_label, bool page_is_local);

struct ServedAsset {
    int status = 200;
    std::string mime;
    Bytes body;
    std::optional<std::string> csp;
};
using RandomSource = std::function<std::uint64_t()>;
ServedAsset serve_asset(const AppContext& context, std::string_view request_path,
                        const RandomSource& random);

}  // namespace qelm::config
