#include "shell/gtk/web_view.h"

#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/asset_server.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/byte_channel.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/process_environment.h"
#include "shell/gtk/scheme_response.h"
#include "shell/gtk/glib_holders.h"

namespace qelm::shell::gtk {

namespace {

// Serves app://localhost/<path> from the embedded web UI.
void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<GtkShell*>(data);
    if (!is_app_uri(webkit_uri_scheme_request_get_uri(request))) {
        ErrorHolder error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (!path) path = "/";
    if (ByteChannel::is_channel_path(path)) {
        shell->byte_channel().handle(request);
        return;
    }
    config::ServedAsset served = config::serve_asset(shell->context(), path);
    ResponseHeaders headers;
    if (served.content_security_policy) headers.emplace_back("Content-Security-Policy", *served.content_security_policy);
    answer_scheme_request(request, served.status, served.mime_type, headers, std::move(served.body));
}

bool is_frame_document(const char* uri) {
    return std::strcmp(uri, "about:blank") == 0 || std::strcmp(uri, "about:srcdoc") == 0;
}

// The window shows the application's own pages only: navigations elsewhere
// are refused and no new window is ever opened.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !(is_app_uri(uri) || is_frame_document(uri))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
    GtkMainWindow* window = static_cast<GtkShell*>(data)->main_window();
    return window ? window->web_view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* shell = static_cast<GtkShell*>(data);
    Holder<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), shell->context().config.product_name.c_str());
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), shell);
}

}  // namespace

// The page is one application that stays open for hours, often hidden in the
// tray. WebKit's memory-pressure handler acts by default only near the
// machine's whole memory; with these marks the page's process drops the caches
// it can do without once its own memory passes about 33 MB (the lobby of a
// busy service is above that), checked at WebKit's own interval (30 s): each
// check reads and parses the process's whole memory map, which at a shorter
// interval was most of what an idle window cost. The strict mark, at which it
// would collect and recompile the page's scripts again and again, stays far
// above what the page needs even under heavy traffic, where those pauses would
// be felt; the process is never ended for its size.
WebKitMemoryPressureSettings* new_page_memory_pressure_settings() {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, 1000);
    // The strict mark first: the conservative one must stay below it.
    webkit_memory_pressure_settings_set_strict_threshold(settings, 0.9);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.033);
    webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
    return settings;
}

namespace {

using PressureSettingsHolder = Holder<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;

WebKitWebContext* create_web_context(GtkShell& shell) {
    // localStorage and the other website data live in the data folder and
    // survive restarts.
    std::filesystem::path base = shell.paths().data_dir / "webview";
    GObjectHolder<WebKitWebsiteDataManager> data_manager(
        webkit_website_data_manager_new("base-data-directory", (base / "data").c_str(), "base-cache-directory",
                                        (base / "cache").c_str(), nullptr));
    PressureSettingsHolder pressure(new_page_memory_pressure_settings());
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager.get(),
                                                    "memory-pressure-settings", pressure.get(), nullptr));
    // One single-page application in one view: no page cache to keep.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    webkit_web_context_register_uri_scheme(context, kAppScheme, on_app_request, &shell, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);

    if (shell.options().automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
    }
    return context;
}

}  // namespace

namespace {

// The page's process is gone (a crash, or the system ended it): it can no
// longer answer close requests.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer shell) {
    static_cast<GtkShell*>(shell)->page_process_gone();
}

// The main frame shows the application's own pages only (about: documents
// are for sub-frames). A load elsewhere is stopped; one that got as far as
// replacing the page leaves no page to hand close requests to, so the page
// counts as gone and the start route is loaded again.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (is_app_uri(webkit_web_view_get_uri(view))) return;
    auto* shell = static_cast<GtkShell*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        webkit_web_view_stop_loading(view);
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        shell->page_process_gone();
        std::string start = std::string(kAppScheme) + "://" + kAppHost + shell->main_window_spec().start_route;
        webkit_web_view_load_uri(view, start.c_str());
    }
}

}  // namespace

bool is_app_uri(const char* uri) {
    // Compared on the address as the web view encodes it, so that an odd
    // escape further on (such as %00 in a query) changes nothing: the scheme
    // and host must be exactly ours, with no user information and no port.
    if (!uri) return false;
    const std::string_view text(uri);
    const std::string prefix = std::string(kAppScheme) + "://" + kAppHost;
    if (!text.starts_with(prefix)) return false;
    return text.size() == prefix.size() || std::string_view("/?#").find(text[prefix.size()]) != std::string_view::npos;
}

WebKitWebView* create_web_view(GtkShell& shell) {
    GObjectHolder<WebKitWebContext> context(create_web_context(shell));
    restore_process_environment();
    GObjectHolder<WebKitUserContentManager> content(webkit_user_content_manager_new());
    install_bridge(content.get(), shell);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                              "user-content-manager", content.get(), "is-controlled-by-automation",
                                              shell.options().automation ? TRUE : FALSE, nullptr));
    // The page is a flat 2D interface (no video, WebGL or backdrop filters):
    // painted without compositing layers, its web process needs about half
    // the memory, which matters for a program that stays in the tray.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &shell);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
    return view;
}

}  // namespace qelm::shell::gtk
