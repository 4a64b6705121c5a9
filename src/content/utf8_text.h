// UTF-8 checks for text that comes from outside: engine output, files, paths.
#pragma once

#include <string>
#include <string_view>

namespace qelm::content {

bool is_valid_utf8(std::string_view bytes);

// The text with each invalid sequence (its maximal valid prefix, as the
// Unicode standard recommends) replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace qelm::content
