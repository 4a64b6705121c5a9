/*
 * Turns the JSON arguments of a command into C++ values, or into a rejection text of one common
 * shape. Each decode looks up its own key with find and converts the value only after its type has
 * been checked. An absent key ends in missing, except for the optional boolean, and a wrong type
 * ends in invalid, which uses describe to name what was found. No state is kept between calls, so
 * the decodes of one command may run in any order.
 */
#include "ipc/arguments.h"

#include <limits>

namespace qelm::ipc {
namespace {

// How a JSON value is named in a rejection text.
std::string describe(const Json& value) {
    // Numbers and booleans are quoted with their value, but strings, arrays and objects are named
    // by kind only, so a long text or byte array never lands in the message.
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::string: return "a string";
        case Json::value_t::number_integer: return "integer `" + value.dump() + "`";
        case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case Json::value_t::array:
        case Json::value_t::binary: return "a sequence";
        case Json::value_t::object: return "a map";
        case Json::value_t::discarded: break;
    }
    return "an unknown value";
}

// The value under key, or nullptr when the key is absent.
const Json* find(const Json& args, std::string_view key) {
    // A value that is not an object has no keys, so the lookup gives end() and the key counts as
    // absent. The returned pointer refers into args and is good only while args lives unchanged.
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

// A whole number from 0 up, written without fraction or exponent: parsed
// text gives unsigned numbers, values built in code may be signed.
bool is_whole_unsigned(const Json& value) {
    if (value.is_number_unsigned()) return true;
    // The sign test lets callers read the value as std::uint64_t without a negative number
    // wrapping round: a signed 5 passes, -1 does not.
    return value.is_number_integer() && value.get<std::int64_t>() >= 0;
}

Error missing(std::string_view command, std::string_view key) {
    return reject(argument_error_text(command, key, "missing required key " + std::string(key)));
}

Error invalid(std::string_view command, std::string_view key, const Json& found,
              std::string_view expected) {
    return reject(argument_error_text(command, key,
                                    "invalid type: " + describe(found) + ", expected " +
                                        std::string(expected)));
}

Result<std::string> string_field(const Json& value, std::string_view command, std::string_view key,
                                 std::string_view expected) {
    if (!value.is_string()) return invalid(command, key, value, expected);
    // Texts reach paths, URLs, labels and C interfaces, where a NUL would cut
    // them short or change what they name.
    if (value.get_ref<const std::string&>().find('\0') != std::string::npos)
        return reject(argument_error_text(command, key, "text holds a NUL character"));
    return value.get<std::string>();
}

}  // namespace

// For key `data`, command `save` and the detail from missing, the text is "invalid args `data` for
// command `save`: missing required key data".
std::string argument_error_text(std::string_view command, std::string_view key,
                                std::string_view detail) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(detail);
}

std::string arguments_not_object_text(std::string_view command) {
    return "invalid args for command `" + std::string(command) + "`: expected a map";
}

std::string arguments_not_object_text(std::string_view command, std::string_view key, const Json& args) {
    return argument_error_text(command, key, "invalid type: " + describe(args) + ", expected a map");
}

std::string command_not_found_text(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

Result<std::string> StringArg::decode(const Json& args, std::string_view command) const {
    const Json* value = find(args, key);
    if (!value) return missing(command, key);
    return string_field(*value, command, key, "a string");
}

Result<Bytes> BytesArg::decode(const Json& args, std::string_view command) const {
    const Json* value = find(args, key);
    if (!value) return missing(command, key);
    // An argument that is already binary is copied whole; a plain JSON array is checked and
    // converted element by element below.
    if (value->is_binary()) return Bytes(value->get_binary().begin(), value->get_binary().end());
    if (!value->is_array()) return invalid(command, key, *value, "a sequence");
    Bytes bytes;
    bytes.reserve(value->size());
    for (const Json& element : *value) {
        // The whole-number test has to come first, because the range test reads the element as
        // unsigned. For [1, 256] the second element fails with "invalid type: integer `256`,
        // expected u8"; its position is not named. An empty array gives empty Bytes.
        if (!is_whole_unsigned(element) || element.get<std::uint64_t>() > 255)
            return invalid(command, key, element, "u8");
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    }
    return bytes;
}

Result<std::uint64_t> UnsignedArg::decode(const Json& args, std::string_view command) const {
    const Json* value = find(args, key);
    if (!value) return missing(command, key);
    // Whole numbers written without fraction or exponent parse as unsigned;
    // negative ones as signed; everything else (2.5, 1e3, 2.0, beyond the
    // 64-bit range) as floating point.
    if (!is_whole_unsigned(*value)) return invalid(command, key, *value, "u64");
    return value->get<std::uint64_t>();
}

Result<bool> BoolArg::decode(const Json& args, std::string_view command) const {
    const Json* value = find(args, key);
    if (!value) return missing(command, key);
    if (!value->is_boolean()) return invalid(command, key, *value, "a boolean");
    return value->get<bool>();
}

Result<std::optional<bool>> OptionalBoolArg::decode(const Json& args,
                                                    std::string_view command) const {
    const Json* value = find(args, key);
    // Absent and null both give an empty optional, which the caller can tell apart from an
    // explicit false.
    if (!value || value->is_null()) return std::optional<bool>{};
    if (!value->is_boolean()) return invalid(command, key, *value, "a boolean");
    return std::optional<bool>{value->get<bool>()};
}

Result<TrayLabels> TrayLabelsArg::decode(const Json& args, std::string_view command) const {
    constexpr std::string_view expected = "struct TrayLabels";
    const Json* value = find(args, key);
    if (!value) return missing(command, key);

    // Both forms name the four fields in the same order.
    const Json* fields[4] = {nullptr, nullptr, nullptr, nullptr};
    // The order is part of the contract: the array form is matched by position, and required_index
    // below counts in this list.
    static constexpr std::string_view names[4] = {"status", "open", "search", "quit"};
    if (value->is_object()) {
        // A field the object lacks stays nullptr for the checks below; keys other than these four
        // are ignored.
        for (int i = 0; i < 4; ++i) fields[i] = find(*value, names[i]);
    } else if (value->is_array()) {
        if (value->size() != 4)
            return reject(argument_error_text(
                command, key,
                "invalid length " + std::to_string(value->size()) + ", expected " +
                    std::string(expected) + " with 4 elements"));
        // The length is already known to be 4, so every pointer is set here. A null in a required
        // place therefore fails later as a wrong type, not as a missing field.
        for (std::size_t i = 0; i < 4; ++i) fields[i] = &(*value)[i];
    } else {
        return invalid(command, key, *value, expected);
    }

    TrayLabels labels;
    std::string* required[3] = {&labels.status, &labels.open, &labels.quit};
    // Index 2, the optional search, is skipped: status, open and quit come from 0, 1 and 3.
    const int required_index[3] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        const Json* field = fields[required_index[i]];
        if (!field)
            return reject(argument_error_text(command, key,
                                            "missing field `" +
                                                std::string(names[required_index[i]]) + "`"));
        auto text = string_field(*field, command, key, "a string");
        if (!text) return Error{text.error()};
        *required[i] = std::move(text.value());
    }
    // An absent or null search leaves labels.search as constructed; any other value that is not a
    // string rejects the whole argument.
    if (fields[2] && !fields[2]->is_null()) {
        auto search = string_field(*fields[2], command, key, "a string");
        if (!search) return Error{search.error()};
        labels.search = std::move(search.value());
    }
    return labels;
}

}  // namespace qelm::ipc
