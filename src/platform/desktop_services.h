// Desktop services that the shell hands to the page's commands: desktop
// notifications and the system's opener for web addresses and folders.
#pragma once

#include <string>

#include "base/result.h"

namespace qelm::platform {

// Shows a desktop notification through the session's notification server.
// Both texts are plain; the body is escaped for servers that read markup.
// The error is the server's or the bus's text.
Status show_notification(const std::string& app_name, const std::string& title,
                         const std::string& body);

// Opens a web address, or an absolute folder path, with the user's default
// handler. The address is handed over as one argument; no shell reads it.
Status open_with_default_handler(const std::string& target);

}  // namespace qelm::platform
