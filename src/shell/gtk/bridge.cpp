#include "shell/gtk/bridge.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "ipc/arguments.h"
#include "ipc/bridge_protocol.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/byte_channel.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/shell_commands.h"
#include "shell/gtk/web_view.h"
#include "shell/gtk/glib_holders.h"

namespace qelm::shell::gtk {

namespace {

constexpr const char* kHandlerName = "qelm";
// The script world of the bridge script and its message handler.
constexpr const char* kBridgeWorld = "qelm-bridge";
constexpr std::string_view kShellPrefix = "shell:";

// The whole text of a script string, also past a NUL character: command
// names and argument keys are matched over their whole length.
std::string script_text(JSCValue* value) {
    BytesHolder bytes(jsc_value_to_string_as_bytes(value));
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data ? data : "", size);
}

GObjectHolder<JSCValue> new_script_string(JSCContext* context, std::string_view text) {
    BytesHolder bytes(g_bytes_new(text.data(), text.size()));
    return GObjectHolder<JSCValue>(jsc_value_new_string_from_bytes(context, bytes.get()));
}

using ReplyHolder = Holder<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// One invocation's way back to the page. Answered and released on the main
// thread only.
struct PendingAnswer {
    ReplyHolder reply;
    GObjectHolder<JSCContext> context;
    ipc::StagedBytes& staged;

    void answer(Result<Json> result) {
        if (!reply) return;
        auto value = new_script_string(context.get(), ipc::reply_text(std::move(result), staged));
        webkit_script_message_reply_return_value(reply.get(), value.get());
        reply.reset();
        context.reset();
    }
};

// A second line behind the bridge's world: the top frame shows the
// application's own page.
bool page_is_local(GtkShell& shell) {
    GtkMainWindow* window = shell.main_window();
    return window && is_app_uri(webkit_web_view_get_uri(window->web_view()));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
    GtkShell& shell = *static_cast<GtkShell*>(data);
    ipc::StagedBytes& staged = shell.byte_channel().staged();
    auto pending = std::make_shared<PendingAnswer>(
        PendingAnswer{ReplyHolder(webkit_script_message_reply_ref(reply)),
                      GObjectHolder<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))), staged});

    Result<ipc::Invocation> invocation =
        jsc_value_is_string(message) ? ipc::read_invocation(script_text(message), shell.bridge_token(), staged)
                                     : fail(ipc::kForeignInvocationText);
    if (invocation && !page_is_local(shell)) invocation = fail(ipc::kForeignInvocationText);
    if (!invocation) {
        pending->answer(pass_on(invocation));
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
    // The page's scripts run in the page's own world: there they find
    // window.__QELM__ from the page script but no message handler. The
    // handler exists only in the bridge's world, where nothing runs but the
    // bridge script in the top frame, so every message that reaches
    // on_message was posted by that script. The two scripts start at
    // document start in either order and join over a message port before
    // any script of the page runs.
    const char* const allow[] = {"app://localhost/*", nullptr};
    std::string page_source(bridge_page_script_source());
    Holder<WebKitUserScript, webkit_user_script_unref> page_script(
        webkit_user_script_new(page_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
    webkit_user_content_manager_add_script(manager, page_script.get());

    std::string source = bridge_script_source(shell.bridge_token());
    Holder<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        kBridgeWorld, allow, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
    std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), &shell);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, kBridgeWorld);
}

namespace {

void on_events_ran(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void()>> ran(static_cast<std::function<void()>*>(data));
    ErrorHolder error;
    GObjectHolder<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
    (*ran)();
}

}  // namespace

void deliver_event(WebKitWebView* view, std::string_view event, const Json& payload) {
    deliver_events(view, {Event{std::string(event), payload}});
}

void deliver_events(WebKitWebView* view, const std::vector<Event>& events, std::function<void()> ran) {
    if (events.empty()) {
        if (ran) ran();
        return;
    }
    // The events as one array literal of names and payloads, which the page
    // parses much faster than a statement for each. A listener that throws
    // stops only its own event, as when each event was a script of its own;
    // its error still reaches the console.
    std::string script = "((d,a)=>{if(d)for(let i=0;i<a.length;i+=2)try{d(a[i],a[i+1])}catch(e){setTimeout(()=>{throw e})}})"
                         "(window.__QELM_DELIVER__,[";
    for (const Event& event : events) {
        if (&event != &events.front()) script += ',';
        script += ipc::page_json_text(Json(event.name), true) + "," + ipc::page_json_text(event.payload, true);
    }
    script += "])";
    if (!ran) {
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    // The web view answers every evaluation, with an error when the page's
    // process went away or the page was replaced first.
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, on_events_ran,
                                        new std::function<void()>(std::move(ran)));
}

}  // namespace qelm::shell::gtk
