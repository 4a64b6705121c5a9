/*
 * Answers a registry query with nothing, whatever key or value it names.
 */
#include "platform/registry.h"

namespace qelm::platform {

std::optional<std::string> query_registry_value(std::string_view, std::string_view) {
    return std::nullopt;
}

}  // namespace qelm::platform
