// Base64 (RFC 4648, with padding) for the byte arrays that cross the bridge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ipc/json.h"

namespace qelm::shell::gtk {

std::string encode_base64(const Bytes& bytes);
// nullopt for text that is not padded base64.
std::optional<Bytes> decode_base64(std::string_view text);

}  // namespace qelm::shell::gtk
