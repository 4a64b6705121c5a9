// Reading the built web UI into an embeddable table: each file
// brotli-compressed under its URL path, the hash sources of every script
// file and of each HTML page's inline scripts, and the C++ source that holds
// it all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qelm::embed {

struct CompressedFile {
    std::string url_path;  // "/assets/index-x.js"
    std::vector<std::uint8_t> compressed;
};

struct EmbeddedAssets {
    std::vector<CompressedFile> files;  // in path order
    std::vector<std::string> global_script_hashes;  // sorted
    std::map<std::string, std::vector<std::string>> page_script_hashes;
};

// "'sha256-<base64 of the digest>'".
std::string sha256_source(std::string_view bytes);

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> bytes);

// Every regular file under `dist` (an empty folder gives an empty set).
Result<EmbeddedAssets> collect_assets(const std::filesystem::path& dist);

// A C++ source defining `qelm::config::AssetSet <function_name>()`.
std::string generated_source(const EmbeddedAssets& assets, std::string_view function_name);

}  // namespace qelm::embed
