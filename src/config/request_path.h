// How a request path of the page names a file of the asset set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/asset_set.h"

namespace qelm::config {

// Percent-decodes; an escape that is not "%" and two hex digits stays as it
// is.
std::string percent_decode(std::string_view text);

// Replaces each ill-formed UTF-8 sequence by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// Drops one trailing "/", percent-decodes, drops one leading "/"; an empty
// path becomes "index.html". The result carries no leading "/".
std::string normalize_request_path(std::string_view request_path);

// The set's file for a request path: the path itself, then the path with
// ".html", then with "/index.html", then "/index.html". Only exact keys of
// the set are ever looked up, so no request reaches anything outside it.
// nullopt only when the set holds no "/index.html".
std::optional<std::string> resolve_asset_path(const AssetSet& assets, std::string_view request_path);

}  // namespace qelm::config
