// The inline scripts of an HTML page: the text between <script ...> and
// </script> of each script element that has no src attribute.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qelm::embed {

std::vector<std::string> inline_scripts(std::string_view html);

}  // namespace qelm::embed
