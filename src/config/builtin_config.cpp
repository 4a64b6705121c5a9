#include "config/builtin_config.h"

// Build settings of the updater, given by the build (see
// src/config/CMakeLists.txt).
#ifndef QELM_UPDATE_ENDPOINT
#error "QELM_UPDATE_ENDPOINT must be defined by the build"
#endif
#ifndef QELM_UPDATE_PUBKEY
#error "QELM_UPDATE_PUBKEY must be defined by the build"
#endif

namespace qelm::config {

BuiltinConfig builtin_config() {
    BuiltinConfig config;
    config.product_name = std::string(kProductName);
    config.version = std::string(kVersion);
    config.identifier = std::string(kIdentifier);

    WindowSpec main;
    main.label = std::string(kMainWindowLabel);
    main.start_route = "/login";
    main.title = std::string(kProductName);
    main.size = {1280, 800};
    main.min_size = {1120, 700};
    main.decorations = false;
    main.background = {0x0B, 0x10, 0x13, 0xFF};
    config.windows.push_back(std::move(main));

    config.security.content_security_policy = std::string(kContentSecurityPolicy);
    config.security.global_bridge = true;

    config.build.frontend_dist = "../dist";
    config.build.dev_url = "http://localhost:5173";

    config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/256x256.png",
                           "icons/icon.png",  "icons/icon.icns",   "icons/icon.ico"};
    config.bundle.external_binaries = {{"binaries/qelm80z", "qelm80z.exe"}};

    config.updater.endpoints = {QELM_UPDATE_ENDPOINT};
    config.updater.pubkey = QELM_UPDATE_PUBKEY;
    return config;
}

}  // namespace qelm::config
