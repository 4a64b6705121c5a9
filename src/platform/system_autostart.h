// Starting the launcher at login, with its window hidden (`--hidden`).
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "platform/app_paths.h"

namespace qelm::platform {

class Autostart {
public:
    virtual ~Autostart() = default;
    virtual Status enable() = 0;
    // Removing an entry that does not exist is no error.
    virtual Status disable() = 0;
    // Whether the system will start the launcher at the next login.
    virtual Result<bool> is_enabled() = 0;
};

struct AutostartIdentity {
    std::string product_name;  // the entry's name, "QELM80Z"
    std::string identifier;    // the application identifier
};

// The start-at-login entry of the current user on this system, for the
// launcher executable in `paths`.
std::unique_ptr<Autostart> system_autostart(const AppPaths& paths, const AutostartIdentity& identity);

}  // namespace qelm::platform
