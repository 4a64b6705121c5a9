// One HTTPS GET with libcurl for the updater: https only (redirects too),
// time-outs for connecting and for a transfer that stalls, an optional total
// deadline and minimum rate, and a size limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qelm::update {

// A transfer slower than `bytes_per_second` for all of `window` fails.
struct MinimumRate {
    std::uint64_t bytes_per_second = 0;  // 0: no minimum
    std::chrono::seconds window{0};
};

struct HttpsLimits {
    std::chrono::seconds connect_timeout{30};
    // A transfer that receives nothing for this long fails.
    std::chrono::seconds stall_timeout{60};
    // The whole request, answer included, must end within this time (0: no limit).
    std::chrono::seconds deadline{0};
    MinimumRate min_rate;
    std::uint64_t max_bytes = 0;  // the body's limit
    int max_redirects = 5;
    // A file of trusted certificate authorities in place of the system's.
    std::string ca_file;
    std::string user_agent;
};

// The value of a Content-Length header: an unsigned decimal number, a
// leading "+" allowed, that fits in 64 bits; nullopt for anything else.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// Called for each chunk of a successful (2xx) response's body with the
// announced length; answering false aborts the transfer.
using ChunkSink =
    std::function<bool(std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> total)>;

struct HttpsResponse {
    long status = 0;
};

// Fetches `url`. Responses that are not 2xx are answered with their status
// and without body; transport failures, a body over the limit and an abort
// by the sink are errors (`what` names the request in their texts).
Result<HttpsResponse> https_get(const std::string& url, const HttpsLimits& limits,
                                std::string_view what, const ChunkSink& sink);

}  // namespace qelm::update
