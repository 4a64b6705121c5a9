#include "ipc/bridge_protocol.h"

#include "ipc/arguments.h"

namespace qelm::ipc {

namespace {

// Counts the keys (a ':' outside strings) and the nesting, and stops at the
// first limit passed.
bool within_limits(std::string_view text) {
    if (text.size() > kMaxArgumentsTextBytes) return false;
    std::size_t keys = 0;
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == ':') {
            if (++keys > kMaxArgumentsKeys) return false;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxArgumentsDepth) return false;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}

void binary_to_arrays(Json& value) {
    if (value.is_binary()) {
        Json array = Json::array();
        for (std::uint8_t byte : value.get_binary()) array.push_back(byte);
        value = std::move(array);
    } else if (value.is_structured()) {
        for (Json& element : value) binary_to_arrays(element);
    }
}

}  // namespace

Result<Json> read_arguments_text(std::string_view text, std::string_view command) {
    if (!within_limits(text)) return fail(kArgumentsTooLargeText);
    // The page's objects are read with the plain JSON type, whose parse time
    // does not grow with the square of an object's keys; key order matters
    // only for what is sent to the page.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return fail(arguments_not_object_text(command));
    return Json(std::move(parsed));
}

std::string page_json_text(Json value, bool ascii) {
    binary_to_arrays(value);
    return value.dump(-1, ' ', ascii, Json::error_handler_t::replace);
}

}  // namespace qelm::ipc
