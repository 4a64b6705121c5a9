// Base64 (RFC 4648, standard alphabet, with padding) over OpenSSL: the byte
// arrays that cross the page bridge and the updater's keys and signatures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace qelm {

std::string encode_base64(const Bytes& bytes);
// nullopt for text that is not padded base64 (no white space either);
// the empty text is the empty array.
std::optional<Bytes> decode_base64(std::string_view text);

}  // namespace qelm
