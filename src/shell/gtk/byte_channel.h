// Large byte arrays between the page and the native side, as raw bytes over
// the application's scheme instead of text inside a script message:
//   POST app://localhost/__qelm__/bytes        the page hands over bytes and
//                                              gets back an id for its message
//   GET  app://localhost/__qelm__/bytes/<id>   the page takes a byte result
// Each request carries the bridge's token in the header x-qelm-token; an id
// is good for one use. Main thread only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace qelm::shell::gtk {

// 128 random bits in hexadecimal.
std::string random_hex_id();

class ByteChannel {
public:
    static constexpr std::string_view kPath = "/__qelm__/bytes";
    static constexpr std::string_view kTokenHeader = "x-qelm-token";

    // Starts sweeping: staged bytes nobody takes are dropped after a minute
    // even when nothing new is staged.
    explicit ByteChannel(std::string token);
    ~ByteChannel();
    ByteChannel(const ByteChannel&) = delete;
    ByteChannel& operator=(const ByteChannel&) = delete;

    static bool is_channel_path(std::string_view path);
    // Answers a request whose path is_channel_path().
    void handle(WebKitURISchemeRequest* request);

    // Keeps bytes for the page to take; returns their id.
    std::string stage(Bytes bytes);
    // The bytes the page handed over under this id, once.
    std::optional<Bytes> take(std::string_view id);

    // Drops the bytes staged longer ago than their lifetime.
    void drop_stale();
    std::size_t staged_count() const { return entries_.size(); }

private:
    struct Entry {
        Bytes bytes;
        std::int64_t staged_at_us;
    };

    std::string token_;
    unsigned sweep_source_ = 0;
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace qelm::shell::gtk
