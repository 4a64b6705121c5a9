// The asset server's reading of a request path: decoding, normalising and
// the lookup never leave the set of embedded files.
#include <array>

#include "config/asset_set.h"
#include "config/request_path.h"
#include "fuzz_input.h"

namespace {
const std::array<std::uint8_t, 1> some_bytes{0};

const qelm::config::AssetSet& assets() {
    static const qelm::config::AssetSet set = [] {
        qelm::config::AssetSet s;
        for (const char* name : {"/index.html", "/assets/index.js", "/img/battlefield.svg", "/login/index.html"})
            s.files.emplace(name, std::span<const std::uint8_t>(some_bytes));
        return s;
    }();
    return set;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelm::config;
    const auto text = qelm::fuzz::as_text(data, size);
    (void)percent_decode(text);
    (void)to_valid_utf8(text);
    (void)normalize_request_path(text);
    if (const auto found = resolve_asset_path(assets(), text); found && !assets().files.contains(*found))
        qelm::fuzz::property_failed("resolved a path outside the embedded files");
    return 0;
}
