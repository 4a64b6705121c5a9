// The running process's id, as the system numbers processes.
#pragma once

#include <cstdint>

namespace qelm::platform {

std::uint64_t current_process_id();

}  // namespace qelm::platform
