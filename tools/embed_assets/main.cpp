// qelm_embed_assets <dist folder> <output.cpp> [function name]
//
// Writes the C++ table of the web UI in <dist folder>. The output is only
// rewritten when its content changes, so an unchanged web UI recompiles
// nothing.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "embed_assets/asset_embedding.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: qelm_embed_assets <dist folder> <output.cpp> [function name]\n";
        return 2;
    }
    auto assets = qelm::embed::collect_assets(argv[1]);
    if (!assets) {
        std::cerr << "qelm_embed_assets: " << assets.error() << "\n";
        return 1;
    }
    std::string source = qelm::embed::generated_source(*assets, argc == 4 ? argv[3] : "embedded_asset_set");

    std::ifstream existing(argv[2], std::ios::binary);
    std::string old((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
    if (existing.is_open() && old == source) return 0;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out) {
        std::cerr << "qelm_embed_assets: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
