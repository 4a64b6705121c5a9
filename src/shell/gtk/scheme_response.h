// Answers a request of the application's scheme with a body of bytes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace qelm::shell::gtk {

using ResponseHeaders = std::vector<std::pair<std::string, std::string>>;

// Finishes the request with the status, content type, headers and body; the
// body is kept until the web view has read it. Main thread.
void answer_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& type,
                           const ResponseHeaders& headers, Bytes body);

}  // namespace qelm::shell::gtk
