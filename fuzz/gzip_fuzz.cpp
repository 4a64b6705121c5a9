// Replay data from the service or from disk, decoded under a small limit.
#include "engine/gzip.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto out = qelm::engine::gunzip_first_member(qelm::fuzz::as_bytes(data, size), 1 << 20);
    if (out && out->size() > (1u << 20)) qelm::fuzz::property_failed("decoded past the limit");
    return 0;
}
