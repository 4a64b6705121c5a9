/*
 * Wraps the body in a memory stream without copying it, attaches status, type and headers, and
 * hands the finished response to WebKit.
 */
#include "shell/gtk/scheme_response.h"
#include "shell/gtk/glib_holders.h"

#include <webkit2/webkit2.h>

namespace qelm::shell::gtk {

void answer_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& type,
                           const ResponseHeaders& headers, Bytes body) {
    // Moved to the heap so the bytes can outlive this call; the free function below deletes them
    // when the last reference, usually the stream's, is dropped.
    auto* owned = new Bytes(std::move(body));
    BytesHolder bytes(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                 [](gpointer data) { delete static_cast<Bytes*>(data); }, owned));
    GObjectHolder<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectHolder<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), gint64(g_bytes_get_size(bytes.get()))));
    // The null reason phrase lets the standard text for the status be used.
    webkit_uri_scheme_response_set_status(response.get(), guint(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // The response takes the headers over.
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps repeated names as separate headers instead of replacing the earlier value.
    for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace qelm::shell::gtk
