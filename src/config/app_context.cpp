/*
 * Fills the context from built-in constants and the caller's assets; parsing the configured
 * version is the one step that returns an error.
 */
#include "config/app_context.h"

#ifndef QELM_PACKAGE_NAME
#error "QELM_PACKAGE_NAME must be defined by the build"
#endif

namespace qelm::config {

Result<AppContext> build_app_context(AssetSet assets) {
    AppContext context;
    context.config = builtin_config();
    context.assets = std::move(assets);
    context.default_window_icon = default_window_icon();

    auto version = parse_semantic_version(context.config.version);
    if (!version) return pass_on(version);
    // The authors and description fields are not set here and stay empty.
    context.package.name = context.config.product_name;
    context.package.version = std::move(*version);
    context.package.package_name = QELM_PACKAGE_NAME;

    context.permissions = builtin_permission_set();
    return context;
}

}  // namespace qelm::config
