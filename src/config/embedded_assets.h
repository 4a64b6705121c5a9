// The web UI embedded in the launcher. Defined by the source that the build
// generates from dist/ (library qelm_assets).
#pragma once

#include "config/asset_set.h"

namespace qelm::config {

AssetSet embedded_asset_set();

}  // namespace qelm::config
