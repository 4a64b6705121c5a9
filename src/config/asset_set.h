// The embedded web UI: every file of the built page, brotli-compressed, by
// its absolute URL path, with the script hashes the page's policy needs.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace qelm::config {

struct AssetSet {
    // "/index.html", "/assets/index-....js", ... -> compressed bytes. The
    // bytes are constant tables of the program and live as long as it does.
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> files;
    // "'sha256-<base64>'" of every script file, over its uncompressed bytes,
    // in lexical order: allowed on every page.
    std::vector<std::string> global_script_hashes;
    // Per HTML page: the hashes of the text of its inline scripts.
    std::map<std::string, std::vector<std::string>, std::less<>> page_script_hashes;
};

}  // namespace qelm::config
