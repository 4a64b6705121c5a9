/*
 * Decompresses one complete brotli stream in memory, enlarging the output buffer until the decoder
 * reports the end; any other outcome gives no value.
 */
#include "config/brotli.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace qelm::config {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;

    // 500 compressed bytes start with 4096, 2000 with 8000. The size is never zero, so doubling it
    // makes progress.
    std::vector<std::uint8_t> out(std::max<std::size_t>(compressed.size() * 4, 4096));
    const std::uint8_t* next_in = compressed.data();
    std::size_t available_in = compressed.size();
    std::size_t produced = 0;
    while (true) {
        // Recomputed on each pass because a resize can move the buffer; the input position carries
        // over, as the decoder advances it.
        std::uint8_t* next_out = out.data() + produced;
        std::size_t available_out = out.size() - produced;
        BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                   &available_out, &next_out, nullptr);
        // Counts from the buffer's start: 8000 bytes with 1000 still free means 7000 produced in
        // total.
        produced = out.size() - available_out;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            if (available_in != 0) return std::nullopt;  // bytes after the end of the stream
            out.resize(produced);
            return out;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        return std::nullopt;  // an error, or the stream ends too soon
    }
}

}  // namespace qelm::config
