/*
 * Checks that the asset set embedded in the build holds the index page and the listed pictures and
 * icons.
 */
#include <gtest/gtest.h>

#include "config/embedded_assets.h"

namespace qelm::config {
namespace {

TEST(BuiltAssets, HoldEveryListedPictureAndIcon) {
    const AssetSet set = embedded_asset_set();
    for (const char* path : {"/index.html", "/img/battlefield-hero.jpg", "/img/battlefield-login.jpg",
                             "/img/battlefield.svg", "/img/map-snow.svg", "/icons/32x32.png", "/icons/64x64.png",
                             "/icons/256x256.png"})
        EXPECT_TRUE(set.files.contains(path)) << path;
}

}  // namespace
}  // namespace qelm::config
