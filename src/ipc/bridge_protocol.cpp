#include "ipc/bridge_protocol.h"

#include <optional>

#include "base/base64.h"
#include "ipc/arguments.h"

namespace qelm::ipc {

namespace {

// A message's header holds the small byte arrays in base64 beside a few
// fields of its own.
constexpr std::size_t kMaxHeaderBytes = 2 * kMaxArgumentsTextBytes;
constexpr std::size_t kHeaderKeys = 6;
constexpr std::size_t kHeaderDepth = 2;

// Counts the keys (a ':' outside strings) and the nesting, and stops at the
// first limit passed.
bool within_limits(std::string_view text, std::size_t max_bytes, std::size_t max_keys, std::size_t max_depth) {
    if (text.size() > max_bytes) return false;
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
            if (++keys > max_keys) return false;
        } else if (c == '{' || c == '[') {
            if (++depth > max_depth) return false;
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

const std::string* string_field(const nlohmann::json& message, const char* name) {
    auto found = message.find(name);
    return found != message.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// The keys and values of a pair of parallel arrays of texts ("k" and "b",
// "sk" and "si"); nullptr for each when absent.
struct TextPairs {
    const nlohmann::json* keys = nullptr;
    const nlohmann::json* values = nullptr;
    std::size_t size() const { return keys ? keys->size() : 0; }
};

TextPairs text_pairs(const nlohmann::json& message, const char* keys_name, const char* values_name) {
    auto keys = message.find(keys_name);
    auto values = message.find(values_name);
    if (keys == message.end() || values == message.end() || !keys->is_array() || !values->is_array()) return {};
    return {&*keys, &*values};
}

// The pair at `i` as texts, or nullopt when either is missing or no text.
std::optional<std::pair<std::string, std::string>> pair_at(const TextPairs& pairs, std::size_t i) {
    if (i >= pairs.values->size()) return std::nullopt;
    const nlohmann::json& key = (*pairs.keys)[i];
    const nlohmann::json& value = (*pairs.values)[i];
    if (!key.is_string() || !value.is_string()) return std::nullopt;
    return std::pair{key.get<std::string>(), value.get<std::string>()};
}

// Puts the byte arrays that were staged before the message into the
// arguments, by key.
Status take_staged_arrays(const TextPairs& pairs, Json& args, const std::string& command, StagedBytes& staged) {
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        auto pair = pair_at(pairs, i);
        if (!pair) return reject(arguments_not_object_text(command));
        std::optional<Bytes> bytes = staged.take(pair->second);
        if (!bytes) return reject(argument_error_text(command, pair->first, "the byte array did not arrive"));
        args[pair->first] = Json::binary(std::move(*bytes));
    }
    return {};
}

// Puts the small byte arrays that the message carries in base64 into the
// arguments, by key.
Status take_inline_arrays(const TextPairs& pairs, Json& args, const std::string& command) {
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        auto pair = pair_at(pairs, i);
        if (!pair) return reject(arguments_not_object_text(command));
        std::optional<Bytes> bytes = decode_base64(pair->second);
        if (!bytes) return reject(arguments_not_object_text(command));
        args[pair->first] = Json::binary(std::move(*bytes));
    }
    return {};
}

}  // namespace

Result<Json> read_arguments_text(std::string_view text, std::string_view command) {
    if (!within_limits(text, kMaxArgumentsTextBytes, kMaxArgumentsKeys, kMaxArgumentsDepth))
        return reject(kArgumentsTooLargeText);
    // Read straight into the ordered type: finding a key among an object's
    // keys grows with their number, which the limit above keeps small.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return reject(arguments_not_object_text(command));
    return parsed;
}

Result<Invocation> read_invocation(std::string_view message, std::string_view token, StagedBytes& staged) {
    std::size_t line_break = message.find('\n');
    if (line_break == std::string_view::npos) return fail(kForeignInvocationText);
    std::string_view header = message.substr(0, line_break);
    if (!within_limits(header, kMaxHeaderBytes, kHeaderKeys, kHeaderDepth)) return fail(kForeignInvocationText);
    nlohmann::json parsed = nlohmann::json::parse(header, nullptr, false);
    if (!parsed.is_object()) return fail(kForeignInvocationText);
    const std::string* sent_token = string_field(parsed, "t");
    if (!sent_token || *sent_token != token) return fail(kForeignInvocationText);
    const std::string* command = string_field(parsed, "c");
    if (!command) return fail(kForeignInvocationText);

    Result<Json> args = read_arguments_text(message.substr(line_break + 1), *command);
    if (!args) return pass_on(args);
    Invocation invocation{*command, std::move(*args)};

    TextPairs large = text_pairs(parsed, "sk", "si");
    TextPairs small = text_pairs(parsed, "k", "b");
    if (large.size() + small.size() > kMaxArgumentsKeys) return reject(kArgumentsTooLargeText);
    if (large.size() + small.size() > 0 && !invocation.args.is_object())
        return reject(arguments_not_object_text(*command));
    if (Status taken = take_staged_arrays(large, invocation.args, *command, staged); !taken) return pass_on(taken);
    if (Status taken = take_inline_arrays(small, invocation.args, *command); !taken) return pass_on(taken);
    return invocation;
}

std::string reply_text(Result<Json> answer, StagedBytes& staged) {
    Json reply = Json::object();
    if (!answer) {
        reply["e"] = answer.error();
    } else if (answer->is_binary() && answer->get_binary().size() > kLargeByteArray) {
        reply["f"] = staged.stage(std::move(answer->get_binary()));
    } else if (answer->is_binary()) {
        reply["b"] = encode_base64(answer->get_binary());
    } else {
        reply["v"] = std::move(*answer);
    }
    return page_json_text(std::move(reply), false);
}

std::string page_json_text(Json value, bool ascii) {
    binary_to_arrays(value);
    return value.dump(-1, ' ', ascii, Json::error_handler_t::replace);
}

}  // namespace qelm::ipc
