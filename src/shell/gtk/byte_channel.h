// Large byte arrays between the page and the native side, as raw bytes over
// the application's scheme instead of text inside a script message:
//   POST app://localhost/__qelm__/bytes        the page hands over bytes and
//                                              gets back an id for its message
//   GET  app://localhost/__qelm__/bytes/<id>   the page takes a byte result
// Each request carries the bridge's token in the header x-qelm-token; an id
// is good for one use. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "ipc/staged_bytes.h"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace qelm::shell::gtk {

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

    // The bytes the page handed over and those it is to take.
    ipc::StagedBytes& staged() { return staged_; }

private:
    std::string token_;
    ipc::StagedBytes staged_;
    unsigned sweep_source_ = 0;
};

}  // namespace qelm::shell::gtk
