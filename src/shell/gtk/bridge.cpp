#include "shell/gtk/bridge.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>

#include "base/base64.h"
#include "ipc/arguments.h"
#include "ipc/bridge_protocol.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/byte_channel.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/shell_commands.h"
#include "shell/gtk/web_view.h"

namespace qelm::shell::gtk {

namespace {

constexpr const char* kHandlerName = "qelm";
constexpr std::string_view kShellPrefix = "shell:";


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

// The whole text of a script string, also past a NUL character: command
// names and argument keys are matched over their whole length.
std::string script_text(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

JSCValue* new_script_string(JSCContext* context, std::string_view text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    return value;
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
    JscRef property(jsc_value_object_get_property(object, name));
    if (!property.value || !jsc_value_is_string(property.value)) return std::nullopt;
    return script_text(property.value);
}

int array_length(JSCValue* array) {
    JscRef length(jsc_value_object_get_property(array, "length"));
    return length.value && jsc_value_is_number(length.value) ? jsc_value_to_int32(length.value) : 0;
}

// Byte arrays over this size cross as raw bytes through the byte channel;
// the script uses the same limit.
constexpr std::size_t kChannelThreshold = 65536;

// Puts the byte arrays that the page handed to the byte channel into the
// arguments, by key.
Status take_staged_arrays(JSCValue* message, Json& args, const std::string& command, ByteChannel& channel) {
    JscRef keys(jsc_value_object_get_property(message, "sk"));
    JscRef ids(jsc_value_object_get_property(message, "si"));
    if (!keys.value || !ids.value || !jsc_value_is_array(keys.value) || !jsc_value_is_array(ids.value)) return {};
    int count = array_length(keys.value);
    if (count > 0 && !args.is_object()) return fail(ipc::arguments_not_object_text(command));
    for (int i = 0; i < count; ++i) {
        JscRef key(jsc_value_object_get_property_at_index(keys.value, i));
        JscRef id(jsc_value_object_get_property_at_index(ids.value, i));
        if (!jsc_value_is_string(key.value) || !jsc_value_is_string(id.value))
            return fail(ipc::arguments_not_object_text(command));
        std::string key_text = script_text(key.value);
        std::optional<Bytes> bytes = channel.take(script_text(id.value));
        if (!bytes) return fail(ipc::argument_error_text(command, key_text, "the byte array did not arrive"));
        args[key_text] = Json::binary(std::move(*bytes));
    }
    return {};
}

struct Invocation {
    std::string command;
    Json args;
};

// A byte array that the script sent in base64.
std::optional<Bytes> base64_to_bytes(JSCValue* text) { return decode_base64(script_text(text)); }

// Bytes in base64 for the script.
JSCValue* bytes_to_base64(JSCContext* context, const Bytes& bytes) {
    std::string text = encode_base64(bytes);
    return jsc_value_new_string(context, text.c_str());
}

// Reads the script's message: {t: token, c: command, j: JSON text of the
// arguments, k: keys of the small byte arrays, b: those arrays in base64,
// sk: keys of the large byte arrays, si: the ids under which the byte
// channel got them}.
Result<Invocation> read_invocation(JSCValue* message, const std::string& token, ByteChannel& channel) {
    if (!jsc_value_is_object(message)) return fail(kForeignInvocationText);
    std::optional<std::string> sent_token = string_property(message, "t");
    if (!sent_token || *sent_token != token) return fail(kForeignInvocationText);
    std::optional<std::string> command = string_property(message, "c");
    std::optional<std::string> json = string_property(message, "j");
    if (!command || !json) return fail(kForeignInvocationText);

    Result<Json> args = ipc::read_arguments_text(*json, *command);
    if (!args) return fail(args.error());
    Invocation invocation{*command, std::move(*args)};

    Status staged = take_staged_arrays(message, invocation.args, *command, channel);
    if (!staged) return fail(staged.error());

    JscRef keys(jsc_value_object_get_property(message, "k"));
    JscRef blobs(jsc_value_object_get_property(message, "b"));
    if (!keys.value || !blobs.value || !jsc_value_is_array(keys.value) || !jsc_value_is_array(blobs.value))
        return invocation;
    int count = array_length(keys.value);
    if (count > 0 && !invocation.args.is_object()) return fail(ipc::arguments_not_object_text(*command));
    for (int i = 0; i < count; ++i) {
        JscRef key(jsc_value_object_get_property_at_index(keys.value, i));
        JscRef blob(jsc_value_object_get_property_at_index(blobs.value, i));
        if (!jsc_value_is_string(key.value) || !jsc_value_is_string(blob.value))
            return fail(ipc::arguments_not_object_text(*command));
        std::optional<Bytes> bytes = base64_to_bytes(blob.value);
        if (!bytes) return fail(ipc::arguments_not_object_text(*command));
        invocation.args[script_text(key.value)] = Json::binary(std::move(*bytes));
    }
    return invocation;
}

void set_property(JSCValue* object, const char* name, JSCValue* value) {
    jsc_value_object_set_property(object, name, value);
    g_object_unref(value);
}

// The answer the script decodes: {e: text}, {j: JSON text}, or for a byte
// vector {b: base64} or, when large, {f: id} to fetch from the byte channel.
JSCValue* make_answer(JSCContext* context, Result<Json> result, ByteChannel& channel) {
    JSCValue* answer = jsc_value_new_object(context, nullptr, nullptr);
    if (!result) {
        set_property(answer, "e", new_script_string(context, result.error()));
    } else if (result->is_binary() && result->get_binary().size() > kChannelThreshold) {
        std::string id = channel.stage(std::move(result->get_binary()));
        set_property(answer, "f", jsc_value_new_string(context, id.c_str()));
    } else if (result->is_binary()) {
        set_property(answer, "b", bytes_to_base64(context, result->get_binary()));
    } else {
        set_property(answer, "j",
                     jsc_value_new_string(context, ipc::page_json_text(std::move(*result), false).c_str()));
    }
    return answer;
}

// One invocation's way back to the page. Answered and released on the main
// thread only.
struct PendingAnswer {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    ByteChannel& channel;

    void answer(Result<Json> result) {
        if (!reply) return;
        JSCValue* value = make_answer(context, std::move(result), channel);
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
    GtkShell& shell = *static_cast<GtkShell*>(data);
    auto pending = std::make_shared<PendingAnswer>(
        PendingAnswer{webkit_script_message_reply_ref(reply),
                      JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), shell.byte_channel()});

    Result<Invocation> invocation = read_invocation(message, shell.bridge_token(), shell.byte_channel());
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

void install_bridge(WebKitUserContentManager* manager, GtkShell& shell) {
    std::string source = bridge_script_source(shell.bridge_token());
    const char* const allow[] = {"app://localhost/*", nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), &shell);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

void deliver_event(WebKitWebView* view, std::string_view event, const Json& payload) {
    deliver_events(view, {Event{std::string(event), payload}});
}

void deliver_events(WebKitWebView* view, const std::vector<Event>& events) {
    if (events.empty()) return;
    // A listener that throws stops only its own event, as when each event
    // was a script of its own; its error still reaches the console.
    std::string script = "(d=>{if(d){";
    for (const Event& event : events)
        script += "try{d(" + ipc::page_json_text(Json(event.name), true) + "," +
                  ipc::page_json_text(event.payload, true) + ")}catch(e){setTimeout(()=>{throw e})}";
    script += "}})(window.__QELM_DELIVER__)";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

}  // namespace qelm::shell::gtk
