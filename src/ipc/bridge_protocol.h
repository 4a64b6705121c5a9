// What the page's bridge sends and receives, apart from any toolkit: one
// message text (and the byte arrays staged beside it) in, an invocation
// out; a command's answer in, the reply text out. A shell only moves these
// texts and bytes between its webview and this module.
//
// The message, one text made by the injected script: a JSON header, a line
// break, then the JSON text of the arguments without their byte arrays, as
// it stands (a header made by JSON.stringify holds no line break):
//   {"t": token, "c": command, "k": [keys of the small byte arrays],
//    "b": [those arrays in base64], "sk": [keys of the large byte arrays],
//    "si": [their staged ids]}\n{"sha256": "..."}
// The reply, one JSON text:
//   {"e": error text} | {"v": value} | {"b": base64 of a byte vector}
//   | {"f": staged id of a large byte vector}
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "ipc/staged_bytes.h"

namespace qelm::ipc {

// The arguments of one invocation may hold at most this many bytes of text
// and object keys, nested at most this deep. Byte arrays sent as typed
// arrays do not count: they travel beside the arguments.
inline constexpr std::size_t kMaxArgumentsTextBytes = 64u << 20;
inline constexpr std::size_t kMaxArgumentsKeys = 4096;
inline constexpr std::size_t kMaxArgumentsDepth = 64;

// Byte arrays over this size cross staged instead of inside the texts; the
// injected script uses the same limit.
inline constexpr std::size_t kLargeByteArray = 65536;

// The refusal of arguments beyond the limits.
inline constexpr const char* kArgumentsTooLargeText = "invocation refused: the arguments are too large";
// The refusal of a message that is not the injected script's.
inline constexpr const char* kForeignInvocationText =
    "invocation refused: only the application's own page may invoke commands";

// Parses the arguments text that the page sent with `command`. The limits are
// checked in one pass over the text before anything is built, so a text
// with a huge number of keys is refused at once. Text that is no JSON is
// rejected as arguments that are no object.
Result<Json> read_arguments_text(std::string_view text, std::string_view command);

struct Invocation {
    std::string command;
    Json args;
};

// Reads one message of the injected script. A message that is no such text
// or whose header does not carry `token` is foreign; the arguments text is
// read with read_arguments_text; the byte arrays named by staged id are taken out of
// `staged` and put into the arguments by key.
Result<Invocation> read_invocation(std::string_view message, std::string_view token, StagedBytes& staged);

// The reply text for a command's answer; a large byte vector is staged.
std::string reply_text(Result<Json> answer, StagedBytes& staged);

// A JSON value as the page receives it: byte vectors become arrays of
// numbers, text that is not valid UTF-8 is repaired, and with `ascii`
// everything outside ASCII is escaped so that the text is safe inside a
// script.
std::string page_json_text(Json value, bool ascii);

}  // namespace qelm::ipc
