// The small web UI under fixtures/dist, embedded by the host tool at build
// time, and helpers to read its files from disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/asset_set.h"

namespace qelm::config {
AssetSet fixture_asset_set();
}

namespace qelm::testing {

inline std::filesystem::path fixture_dist() { return QELM_CONFIG_FIXTURE_DIR; }

inline std::string read_fixture(const std::string& url_path) {
    std::ifstream in(fixture_dist() / url_path.substr(1), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The hash sources of the fixture, computed with
// `openssl dgst -sha256 -binary <file> | base64`.
inline const char* const kChunkScriptHash = "'sha256-ogmL2SsQv4uBbSS3VWsc6MSah50TBIkGXvEFHBfgQvY='";
inline const char* const kIndexScriptHash = "'sha256-v0FlrlkoSa/3ysg43P829B8Yeor2K+TGAvLAEdFilyc='";
inline const char* const kBuildScriptHash = "'sha256-yBPQEwMgp2c36uM87Lew7SBTUE+kE5x06PlTZDn6V6M='";
// Of the inline scripts' text of index.html and docs/index.html.
inline const char* const kBootInlineHash = "'sha256-MjSBKaNg2zrRHXMJOu1jCxACmwNYg2P7Ih6C2V8RQ0M='";
inline const char* const kDocsInlineHash = "'sha256-K2Olf04YtOOKniSa40fZXc4gu4PrFQ9ICCYzCVjMQWU='";

}  // namespace qelm::testing
