// The update manifest at the update endpoint:
//
//   {"version": "0.2.0", "notes": "...", "pub_date": "2027-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
//
// `notes` and `pub_date` are optional; `signature` is the text of the
// package's minisign signature file.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace qelm::update {

struct UpdateManifest {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature;
};

// The manifest's key for the system this launcher was built for.
std::string_view platform_key();

// Reads the manifest and its entry for `platform`.
Result<UpdateManifest> parse_manifest(std::string_view text, std::string_view platform);

}  // namespace qelm::update
