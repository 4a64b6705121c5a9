/*
 * Assembles the launcher's fixed configuration from the header's constants, literals and values
 * the build passes in as macros. builtin_config fills one BuiltinConfig from top to bottom and
 * returns it by value. For the security part it asks built_game_service which service was compiled
 * in and hands that to content_security_policy, which extends the base policy through
 * add_policy_sources.
 */
#include "config/builtin_config.h"

#include "config/content_policy.h"

// Build settings of the updater, given by the build (see
// src/config/CMakeLists.txt).
#ifndef QELM_UPDATE_ENDPOINT
#error "QELM_UPDATE_ENDPOINT must be defined by the build"
#endif
#ifndef QELM_UPDATE_PUBKEY
#error "QELM_UPDATE_PUBKEY must be defined by the build"
#endif

namespace qelm::config {

std::string content_security_policy(GameService service) {
    std::string policy(kContentSecurityPolicy);
    // The second call works on the first one's result, so both additions end up in one policy; the
    // shipped service gets the base text untouched.
    if (service == GameService::LocalStandIn) {
        policy = add_policy_sources(policy, "connect-src", {"http://127.0.0.2:7350", "ws://127.0.0.2:7350"});
        policy = add_policy_sources(policy, "img-src", {"http://127.0.0.2:7350"});
    }
    return policy;
}

GameService built_game_service() {
#ifdef QELM_LOCAL_SERVICE
    return GameService::LocalStandIn;
#else
    return GameService::Shipped;
#endif
}

BuiltinConfig builtin_config() {
    BuiltinConfig config;
    config.product_name = std::string(kProductName);
    config.version = std::string(kVersion);
    config.identifier = std::string(kIdentifier);

    WindowSpec main;
    // The grants in builtin_permission_set name the same constant; a window under another label
    // would have its shell commands refused.
    main.label = std::string(kMainWindowLabel);
    main.start_route = "/login";
    main.title = std::string(kProductName);
    main.size = {1280, 800};
    main.min_size = {1120, 700};
    main.decorations = false;
    main.background = {0x0B, 0x10, 0x13, 0xFF};
    config.windows.push_back(std::move(main));

    config.security.content_security_policy = content_security_policy(built_game_service());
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
