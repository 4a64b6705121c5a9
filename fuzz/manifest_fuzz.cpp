// The update manifest as the update endpoint serves it.
#include "fuzz_input.h"
#include "update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelm::update;
    (void)parse_manifest(qelm::fuzz::as_text(data, size), platform_key());
    return 0;
}
