// Checking a package against a minisign signature with a minisign public
// key (Ed25519). Both signature forms are accepted: "ED", which signs the
// BLAKE2b-512 digest of the file, and the legacy "Ed", which signs the file
// itself. The trusted comment is covered by the global signature, which is
// checked too.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qelm::update {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// Accepts the public key file's text, only its base64 line, or the whole
// file as base64 (as the build settings give it).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Success when `signature` (the signature file's text) is a valid signature
// of `data` by `key`, with an intact trusted comment.
Status verify_minisign(std::span<const std::uint8_t> data, std::string_view signature,
                       const MinisignPublicKey& key);

}  // namespace qelm::update
