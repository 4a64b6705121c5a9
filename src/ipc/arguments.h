// Takes a command's arguments out of the page's arguments object, one key at
// a time, by kind. A failure is the shell's own rejection text, naming the
// command and the key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "ipc/tray_labels.h"

namespace qelm::ipc {

// The rejection texts of the shell's own argument layer.
std::string argument_error_text(std::string_view command, std::string_view key,
                                std::string_view detail);
std::string arguments_not_object_text(std::string_view command);
// The same when the command takes arguments: names the first key it takes.
std::string arguments_not_object_text(std::string_view command, std::string_view key, const Json& args);
std::string command_not_found_text(std::string_view command);
// The argument layer's rejection of an invocation, with its text.
inline Error reject(std::string text) { return fail(std::move(text), ErrorKind::argument); }

// Each kind names its key and decodes its value from the arguments object.
struct StringArg {
    using type = std::string;
    std::string_view key;
    Result<type> decode(const Json& args, std::string_view command) const;
};
struct BytesArg {
    using type = Bytes;
    std::string_view key;
    Result<type> decode(const Json& args, std::string_view command) const;
};
struct UnsignedArg {
    using type = std::uint64_t;
    std::string_view key;
    Result<type> decode(const Json& args, std::string_view command) const;
};
struct BoolArg {
    using type = bool;
    std::string_view key;
    Result<type> decode(const Json& args, std::string_view command) const;
};
struct OptionalBoolArg {
    using type = std::optional<bool>;
    std::string_view key;
    Result<type> decode(const Json& args, std::string_view command) const;
};
struct TrayLabelsArg {
    using type = TrayLabels;
    std::string_view key;
    Result<type> decode(const Json& args, std::string_view command) const;
};

}  // namespace qelm::ipc
