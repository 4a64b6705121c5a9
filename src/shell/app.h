// The desktop shell as the command bodies see it: the main window by label,
// the tray icon by id, events to the page, the main loop, native choosers,
// notifications, the system opener and the per-user folders.
//
// Nothing here names a toolkit: the GTK implementation lives in shell/gtk,
// and tests use a fake. Unless a function says otherwise it must be called
// on the main thread (the thread that runs synchronous commands).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "platform/app_paths.h"

namespace qelm::shell {

class Window {
public:
    virtual ~Window() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    virtual void unminimize() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual bool is_maximized() = 0;
    virtual void set_focus() = 0;
    // Asks the desktop to draw the user's eye to the window: critical until
    // the user turns to it, informational for a short while.
    enum class Attention { critical, informational };
    virtual void request_attention(Attention kind) = 0;
};

struct TrayItem {
    std::string id;  // empty for a separator
    std::string text;
    bool enabled = true;
    bool separator = false;
};

enum class MouseButton { left, right, middle };
enum class ButtonState { pressed, released };

// What happened on a tray icon itself. The shells that know only "activated"
// report a released left click.
struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave } kind = Kind::click;
    MouseButton button = MouseButton::left;
    ButtonState state = ButtonState::released;
};

// What a tray icon shows and what its choices do.
struct TraySpec {
    std::string id;       // the application identifier
    std::string tooltip;  // also the item's title
    std::vector<TrayItem> menu;
    std::function<void(std::string_view item_id)> on_menu_choice;
    std::function<void(const TrayIconEvent&)> on_icon_event;
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // Replaces the whole menu; on failure the old menu stays.
    virtual Status set_menu(const std::vector<TrayItem>& items) = 0;
    // True while a tray host of the desktop shows the icon; a desktop without
    // one has nowhere to bring a hidden window back from.
    virtual bool hosted() const = 0;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;  // such as "*.exe"
};

// One event for the page: its name and payload.
struct Event {
    std::string name;
    Json payload;
};

class App {
public:
    virtual ~App() = default;

    // nullptr when there is no window with that label.
    virtual Window* window(std::string_view label) = 0;
    // nullptr when there is no tray icon with that id.
    virtual TrayIcon* tray(std::string_view id) = 0;

    // Sends an event to every listener of the page. Any thread. Failures are
    // reported as an error the callers are free to ignore.
    virtual Status emit(std::string_view event, const Json& payload) = 0;
    // Sends the events, in order, in one delivery to the page, and calls
    // `ran` on the main thread once the page has run it: at once when there
    // is no page, and also when the page could not run it (it went away
    // meanwhile). Main thread.
    virtual Status emit_all(const std::vector<Event>& events, std::function<void()> ran) = 0;
    // Runs a task on the main thread. Any thread.
    virtual void post(std::function<void()> task) = 0;
    // Runs a task on the main thread after what is more urgent there:
    // answers to commands, window and tray events. Any thread.
    virtual void post_after_pending(std::function<void()> task) = 0;
    // Ends the application with the code. Any thread.
    virtual void exit(int code) = 0;

    // Native choosers. Each opens its dialog from the main loop and returns at
    // once; `chosen` runs later on the main thread with the user's choice,
    // nullopt when the user cancelled. No thread waits for the user. Any
    // thread.
    using Chosen = std::function<void(std::optional<std::string>)>;
    virtual void choose_file(const std::string& title, const std::vector<FileFilter>& filters,
                             Chosen chosen) = 0;
    virtual void choose_folder(const std::string& title, Chosen chosen) = 0;
    virtual void choose_save_path(const std::string& suggested_name, Chosen chosen) = 0;

    // A desktop notification; the title and body are plain text.
    virtual Status notify(const std::string& title, const std::string& body) = 0;
    // Opens a URL or a folder with the system's default handler.
    virtual Status open_with_system(const std::string& target) = 0;

    // The per-user folders, resolved once at start-up. Any thread.
    virtual const platform::AppPaths& paths() const = 0;
};

}  // namespace qelm::shell
