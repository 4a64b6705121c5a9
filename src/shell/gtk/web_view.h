// The page's web view: its web context with the application's scheme and
// website data folders, its navigation policy, the bridge, and the hooks a
// WebDriver needs in automation mode.
#pragma once

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitMemoryPressureSettings WebKitMemoryPressureSettings;

namespace qelm::shell::gtk {

class GtkShell;

// The origin every page of the application is served from.
inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppHost = "localhost";

// True for app://localhost/... and nothing else.
bool is_app_uri(const char* uri);

// The memory-pressure marks of the page's process; the caller frees them.
WebKitMemoryPressureSettings* new_page_memory_pressure_settings();

WebKitWebView* create_web_view(GtkShell& shell);

}  // namespace qelm::shell::gtk
