// The native side of the page's bridge: the injected script, invocations
// with their answers, and events to the page.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "shell/app.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace qelm::shell::gtk {

using shell::Event;

class GtkShell;

// Adds the bridge's two scripts and its message handler to the view's
// content manager. The view is looked up from the shell when a message arrives.
void install_bridge(WebKitUserContentManager* manager, GtkShell& shell);

// Calls the page's listeners of the event (main thread).
void deliver_event(WebKitWebView* view, std::string_view event, const Json& payload);
// The events in order, in one evaluation of script; `ran`, when given, is
// called on the main thread once the page has run it or could not.
void deliver_events(WebKitWebView* view, const std::vector<Event>& events, std::function<void()> ran = {});

}  // namespace qelm::shell::gtk
