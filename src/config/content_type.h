// The content type of a served file, from its name's extension.
#pragma once

#include <string>
#include <string_view>

namespace qelm::config {

// "application/octet-stream" for an unknown extension.
std::string content_type_for(std::string_view file_path);

}  // namespace qelm::config
