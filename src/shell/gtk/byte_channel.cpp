/*
 * Serves the byte endpoint of the application's scheme. A request must first present the token;
 * then a POST stores its body in the staged bytes and is answered with the id, while a GET takes
 * the bytes stored under an id. A timer owned by the channel drops stale entries from that same
 * store for as long as the channel lives.
 */
#include "shell/gtk/byte_channel.h"

#include <webkit2/webkit2.h>

#include "shell/gtk/scheme_response.h"
#include "shell/gtk/glib_holders.h"

namespace qelm::shell::gtk {

namespace {

// Marked no-store because an id hands out its bytes once, so no reply should be kept for reuse.
void answer(WebKitURISchemeRequest* request, int status, const char* type, Bytes body) {
    answer_scheme_request(request, status, type, {{"Cache-Control", "no-store"}}, std::move(body));
}

void answer_text(WebKitURISchemeRequest* request, int status, std::string_view text) {
    answer(request, status, "text/plain", Bytes(text.begin(), text.end()));
}

Bytes read_body(GInputStream* body) {
    Bytes bytes;
    if (!body) return bytes;
    constexpr gsize kChunk = 1 << 20;
    for (;;) {
        // Grows the buffer by a full chunk, reads into the new part, then cuts it back to what
        // arrived. A short read is therefore normal; only a result of zero or less ends the loop.
        std::size_t at = bytes.size();
        bytes.resize(at + kChunk);
        gssize got = g_input_stream_read(body, bytes.data() + at, kChunk, nullptr, nullptr);
        bytes.resize(at + (got > 0 ? gsize(got) : 0));
        if (got <= 0) break;
    }
    return bytes;
}

constexpr unsigned kSweepEverySeconds = 15;

gboolean sweep(gpointer channel) {
    static_cast<ByteChannel*>(channel)->staged().drop_stale();
    return G_SOURCE_CONTINUE;
}

}  // namespace

// The timer gets a raw pointer to this object, so the destructor has to remove it before the
// members go away.
ByteChannel::ByteChannel(std::string token)
    : token_(std::move(token)), sweep_source_(g_timeout_add_seconds(kSweepEverySeconds, sweep, this)) {}

ByteChannel::~ByteChannel() {
    if (sweep_source_) g_source_remove(sweep_source_);
}

bool ByteChannel::is_channel_path(std::string_view path) {
    // The character after the prefix must be a slash, so "/__qelm__/bytes/7" matches but
    // "/__qelm__/bytes7" does not.
    return path == kPath || (path.starts_with(kPath) && path.size() > kPath.size() && path[kPath.size()] == '/');
}

void ByteChannel::handle(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* token = headers ? soup_message_headers_get_one(headers, kTokenHeader.data()) : nullptr;
    if (!token || token_ != token) {
        answer_text(request, 403, "forbidden");
        return;
    }
    std::string_view method = webkit_uri_scheme_request_get_http_method(request);
    std::string_view path = webkit_uri_scheme_request_get_path(request);
    if (method == "POST" && path == kPath) {
        GObjectHolder<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
        Bytes bytes = read_body(body.get());
        std::string id = staged_.stage(std::move(bytes));
        answer_text(request, 200, id);
        return;
    }
    // Needs at least one character after the slash; a path ending in the slash carries no id and
    // falls through to 404.
    if (method == "GET" && path.size() > kPath.size() + 1) {
        std::optional<Bytes> bytes = staged_.take(path.substr(kPath.size() + 1));
        if (bytes) {
            answer(request, 200, "application/octet-stream", std::move(*bytes));
            return;
        }
    }
    answer_text(request, 404, "not found");
}

}  // namespace qelm::shell::gtk
