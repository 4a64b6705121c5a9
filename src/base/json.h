#pragma once

#include <nlohmann/json.hpp>

namespace qelm {

// Command arguments and results. A byte vector travels as a JSON binary
// value inside the process; the bridge turns it into the page's plain array
// of numbers, so megabytes of bytes never become text. Objects keep their
// keys in the order they were made, which is the order the page receives.
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

inline Json bytes_value(Bytes bytes) { return Json::binary(std::move(bytes)); }

}  // namespace qelm
