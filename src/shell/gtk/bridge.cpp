#include "shell/gtk/bridge.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <random>

#include "ipc/arguments.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/shell_commands.h"
#include "shell/gtk/web_view.h"

namespace qelm::shell::gtk {

namespace {

constexpr const char* kHandlerName = "qelm";
constexpr std::string_view kShellPrefix = "shell:";

struct Bridge {
    GtkShell& shell;
    std::string token;
};

// A JSC value owned for the length of a scope.
struct JscRef {
    JSCValue* value;
    explicit JscRef(JSCValue* v) : value(v) {}
    ~JscRef() {
        if (value) g_object_unref(value);
    }
    JscRef(const JscRef&) = delete;
    JscRef& operator=(const JscRef&) = delete;
};

std::optional<std::string> string_property(JSCValue* object, const char* name) {
    JscRef property(jsc_value_object_get_property(object, name));
    if (!property.value || !jsc_value_is_string(property.value)) return std::nullopt;
    char* text = jsc_value_to_string(property.value);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

int array_length(JSCValue* array) {
    JscRef length(jsc_value_object_get_property(array, "length"));
    return length.value && jsc_value_is_number(length.value) ? jsc_value_to_int32(length.value) : 0;
}

std::string random_token() {
    std::random_device device;
    std::string token;
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) token += digits[device() % 16];
    return token;
}

struct Invocation {
    std::string command;
    Json args;
};

// Reads the script's message: {t: token, c: command, j: JSON text of the
// arguments, k: keys of the byte arrays, b: the byte arrays}.
Result<Invocation> read_invocation(JSCValue* message, const std::string& token) {
    if (!jsc_value_is_object(message)) return fail(kForeignInvocationText);
    std::optional<std::string> sent_token = string_property(message, "t");
    if (!sent_token || *sent_token != token) return fail(kForeignInvocationText);
    std::optional<std::string> command = string_property(message, "c");
    std::optional<std::string> json = string_property(message, "j");
    if (!command || !json) return fail(kForeignInvocationText);

    Invocation invocation{*command, Json::parse(*json, nullptr, false)};
    if (invocation.args.is_discarded()) return fail(ipc::arguments_not_object_text(*command));

    JscRef keys(jsc_value_object_get_property(message, "k"));
    JscRef blobs(jsc_value_object_get_property(message, "b"));
    if (!keys.value || !blobs.value || !jsc_value_is_array(keys.value) || !jsc_value_is_array(blobs.value))
        return invocation;
    int count = array_length(keys.value);
    if (count > 0 && !invocation.args.is_object()) return fail(ipc::arguments_not_object_text(*command));
    for (int i = 0; i < count; ++i) {
        JscRef key(jsc_value_object_get_property_at_index(keys.value, i));
        JscRef blob(jsc_value_object_get_property_at_index(blobs.value, i));
        if (!jsc_value_is_string(key.value) || !jsc_value_is_typed_array(blob.value) ||
            jsc_value_typed_array_get_type(blob.value) != JSC_TYPED_ARRAY_UINT8)
            return fail(ipc::arguments_not_object_text(*command));
        gsize length = 0;
        auto* data = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(blob.value, &length));
        char* name = jsc_value_to_string(key.value);
        invocation.args[name] = Json::binary(Bytes(data, data + length));
        g_free(name);
    }
    return invocation;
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

void set_property(JSCValue* object, const char* name, JSCValue* value) {
    jsc_value_object_set_property(object, name, value);
    g_object_unref(value);
}

// The answer the script decodes: {e: text}, {b: Uint8Array} or {j: JSON text}.
JSCValue* make_answer(JSCContext* context, Result<Json> result) {
    JSCValue* answer = jsc_value_new_object(context, nullptr, nullptr);
    if (!result) {
        set_property(answer, "e", jsc_value_new_string(context, result.error().c_str()));
    } else if (result->is_binary()) {
        auto* bytes = new Bytes(std::move(result->get_binary()));
        JSCValue* typed;
        if (bytes->empty()) {
            delete bytes;
            typed = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, 0);
        } else {
            JSCValue* buffer = jsc_value_new_array_buffer(
                context, bytes->data(), bytes->size(),
                [](gpointer owned) { delete static_cast<Bytes*>(owned); }, bytes);
            typed = jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_UINT8, 0, -1);
            g_object_unref(buffer);
        }
        set_property(answer, "b", typed);
    } else {
        set_property(answer, "j",
                     jsc_value_new_string(context, page_json_text(std::move(*result), false).c_str()));
    }
    return answer;
}

// One invocation's way back to the page. Answered and released on the main
// thread only.
struct PendingAnswer {
    WebKitScriptMessageReply* reply;
    JSCContext* context;

    void answer(Result<Json> result) {
        if (!reply) return;
        JSCValue* value = make_answer(context, std::move(result));
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
        reply = nullptr;
        context = nullptr;
    }
};

bool page_is_local(GtkShell& shell) {
    GtkMainWindow* window = shell.main_window();
    return window && is_app_uri(webkit_web_view_get_uri(window->web_view()));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* bridge = static_cast<Bridge*>(data);
    GtkShell& shell = bridge->shell;
    auto pending = std::make_shared<PendingAnswer>(
        PendingAnswer{webkit_script_message_reply_ref(reply),
                      JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))});

    Result<Invocation> invocation = read_invocation(message, bridge->token);
    if (invocation && !page_is_local(shell)) invocation = fail(kForeignInvocationText);
    if (!invocation) {
        pending->answer(fail(invocation.error()));
        return TRUE;
    }

    std::string_view command = invocation->command;
    if (command.starts_with(kShellPrefix)) {
        pending->answer(run_shell_command(shell, command, invocation->args, true));
        return TRUE;
    }
    Respond respond = [pending, &shell](Result<Json> result) {
        if (shell.on_main_thread()) {
            pending->answer(std::move(result));
            return;
        }
        shell.post([pending, result = std::move(result)]() mutable { pending->answer(std::move(result)); });
    };
    const CommandHandler& handler = shell.command_handler();
    if (!handler || !handler(command, std::move(invocation->args), respond))
        pending->answer(fail(ipc::command_not_found_text(command)));
    return TRUE;
}

}  // namespace

std::string page_json_text(Json value, bool ascii) {
    binary_to_arrays(value);
    return value.dump(-1, ' ', ascii, Json::error_handler_t::replace);
}

void install_bridge(WebKitUserContentManager* manager, GtkShell& shell) {
    auto* bridge = new Bridge{shell, random_token()};  // lives as long as the process
    std::string source = bridge_script_source(bridge->token);
    const char* const allow[] = {"app://localhost/*", nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), bridge);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

void deliver_event(WebKitWebView* view, std::string_view event, const Json& payload) {
    std::string script = "window.__QELM_DELIVER__&&window.__QELM_DELIVER__(" +
                         page_json_text(Json(std::string(event)), true) + "," +
                         page_json_text(payload, true) + ")";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

}  // namespace qelm::shell::gtk
