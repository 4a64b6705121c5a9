// What the page's bridge sends and receives, apart from any toolkit: the
// arguments text of an invocation, read within fixed limits, and values as
// the page receives them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace qelm::ipc {

// The arguments text of one invocation may hold at most this many bytes and
// object keys, nested at most this deep. Byte arrays sent as typed arrays do
// not count: they travel beside the text.
inline constexpr std::size_t kMaxArgumentsTextBytes = 64u << 20;
inline constexpr std::size_t kMaxArgumentsKeys = 4096;
inline constexpr std::size_t kMaxArgumentsDepth = 64;

// The refusal of an arguments text beyond the limits.
inline constexpr const char* kArgumentsTooLargeText = "invocation refused: the arguments are too large";

// Parses the arguments text that the page sent with `command`. The limits are
// checked in one pass over the text before anything is built, so a text
// with a huge number of keys is refused at once. Text that is no JSON is
// rejected as arguments that are no object.
Result<Json> read_arguments_text(std::string_view text, std::string_view command);

// A JSON value as the page receives it: byte vectors become arrays of
// numbers, text that is not valid UTF-8 is repaired, and with `ascii`
// everything outside ASCII is escaped so that the text is safe inside a
// script.
std::string page_json_text(Json value, bool ascii);

}  // namespace qelm::ipc
