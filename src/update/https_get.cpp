/*
 * Runs a blocking libcurl transfer and hands a successful body to the caller's sink chunk by
 * chunk, without storing it. https_get sets the options and points the callbacks at one Transfer,
 * which lives on its stack until curl_easy_perform returns. The header callback learns the
 * announced length, the body callback checks status and size before a chunk goes out, and the
 * progress callback watches for silence. A callback can stop libcurl but not tell it why, so it
 * sets a flag first, and https_get reads the flags before it falls back on the result code.
 */
#include "update/https_get.h"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>

namespace qelm::update {
namespace {

void initialise_curl_once() {
    static std::once_flag once;
    // Global set-up must finish before a handle is created; call_once makes concurrent first
    // requests wait for it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // std::tolower is undefined for a negative char, so each byte is cast to unsigned first.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

struct Transfer {
    CURL* curl = nullptr;
    const HttpsLimits* limits = nullptr;
    const ChunkSink* sink = nullptr;
    std::optional<std::uint64_t> total;
    std::uint64_t received = 0;
    bool too_large = false;
    bool aborted = false;
    bool failed_status = false;
    bool stalled = false;
    bool answered = false;  // a status line arrived: any time-out now is the transfer's
    std::chrono::steady_clock::time_point last_data = std::chrono::steady_clock::now();
};

using Clock = std::chrono::steady_clock;

// Called by libcurl about once a second and whenever data moves.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    // Each arrival restarts the count: with the default 60 s, one body byte every 50 s never
    // stalls. A nonzero return makes libcurl give up.
    if (Clock::now() - transfer.last_data >= transfer.limits->stall_timeout) {
        transfer.stalled = true;
        return 1;
    }
    return 0;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.last_data = Clock::now();
    std::string_view line(data, size * count);
    // Each response of a redirect chain starts with its status line.
    if (line.starts_with("HTTP/")) {
        transfer.answered = true;
        // A redirect's own Content-Length must not pass for the length of the response it leads
        // to.
        transfer.total.reset();
        return size * count;
    }
    std::size_t colon = line.find(':');
    // The line still ends in CR LF, which trim removes from the value. A length that cannot be
    // parsed leaves the total unknown instead of failing the transfer.
    if (colon != std::string_view::npos && equals_ignoring_case(trim(line.substr(0, colon)), "content-length"))
        transfer.total = parse_content_length(trim(line.substr(colon + 1)));
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t length = size * count;
    transfer.last_data = Clock::now();
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    // An error page must not reach the sink as if it were the requested content.
    if (status < 200 || status > 299) {
        transfer.failed_status = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // The announced length stops an oversized body at its first chunk; the running count catches a
    // body that came without a length. With a limit of 1000 and 900 received, a chunk of 100
    // passes and one of 101 fails.
    if ((transfer.total && *transfer.total > transfer.limits->max_bytes) ||
        transfer.received + length > transfer.limits->max_bytes) {
        transfer.too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.received += length;
    std::span<const std::uint8_t> chunk(reinterpret_cast<const std::uint8_t*>(data), length);
    if (!(*transfer.sink)(chunk, transfer.total)) {
        transfer.aborted = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

}  // namespace

Result<HttpsResponse> https_get(const std::string& url, const HttpsLimits& limits,
                                std::string_view what, const ChunkSink& sink) {
    if (!url.starts_with("https://")) return fail(std::string(what) + " is not an https address");
    initialise_curl_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return fail("could not start a download");

    Transfer transfer;
    transfer.curl = curl.get();
    transfer.limits = &limits;
    transfer.sink = &sink;
    transfer.last_data = Clock::now();
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(limits.max_redirects));
    // Keeps libcurl from using signals for time-outs, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
    if (limits.deadline.count() > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(limits.deadline.count()));
    if (limits.min_rate.bytes_per_second > 0 && limits.min_rate.window.count() > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.min_rate.bytes_per_second));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.min_rate.window.count()));
    }
    // libcurl calls the progress callback only when this is 0; without it the stall check would
    // never run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, limits.ca_file.c_str());
    if (!limits.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, limits.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

    Clock::time_point started = Clock::now();
    CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Comes first because a stop in on_body makes the transfer end with a write error. A 404 with
    // an empty body sets no flag and is caught by its status.
    if (transfer.failed_status || (code == CURLE_OK && (status < 200 || status > 299)))
        return HttpsResponse{status};
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
        return fail(std::string(what) + " is larger than " + std::to_string(limits.max_bytes) + " bytes");
    if (transfer.aborted) return fail(std::string(what) + " was stopped");
    if (transfer.stalled)
        return fail("could not download " + std::string(what) + ": nothing received for " +
                    std::to_string(limits.stall_timeout.count()) + " s");
    // libcurl gives this one code for connecting, the deadline and the minimum rate, so the cause
    // is worked out here. With a 600 s deadline and a minimum rate, a time-out after 45 s is
    // reported as the rate's if an answer had begun; otherwise it falls through to libcurl's own
    // text.
    if (code == CURLE_OPERATION_TIMEDOUT) {
        // Once answered, a time-out is the deadline's unless a minimum rate
        // applies too and the deadline is not yet reached.
        bool deadline_passed = Clock::now() - started >= limits.deadline;
        bool rate_applies = transfer.answered && limits.min_rate.bytes_per_second > 0;
        // With a deadline of 0, deadline_passed is true from the start, hence the separate test of
        // the count.
        if (limits.deadline.count() > 0 && (deadline_passed || (transfer.answered && !rate_applies)))
            return fail("could not download " + std::string(what) + ": not finished within " +
                        std::to_string(limits.deadline.count()) + " s");
        if (rate_applies)
            return fail("could not download " + std::string(what) + ": slower than " +
                        std::to_string(limits.min_rate.bytes_per_second) + " bytes/s for " +
                        std::to_string(limits.min_rate.window.count()) + " s");
    }
    if (code != CURLE_OK) {
        // The buffer was zeroed, so an empty one means libcurl wrote no detail.
        std::string detail = error_text[0] ? error_text : curl_easy_strerror(code);
        return fail("could not download " + std::string(what) + ": " + detail);
    }
    return HttpsResponse{status};
}

}  // namespace qelm::update
