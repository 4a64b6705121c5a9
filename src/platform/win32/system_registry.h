// The registry of the running Windows, for the start-at-login rule.
#pragma once

#include <memory>

#include "platform/windows_autostart.h"

namespace qelm::platform {

std::unique_ptr<RegistryAccess> system_registry();

}  // namespace qelm::platform
