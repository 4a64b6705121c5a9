// Window-state persistence: the main window's size, position, maximized,
// decorations and fullscreen states are kept in a file in the configuration
// folder and restored at the next start. Visibility is neither saved nor
// restored.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/json.h"

typedef struct _GtkWindow GtkWindow;

namespace qelm::shell::gtk {

struct WindowState {
    int width = 0, height = 0;  // the size when neither maximized nor fullscreen
    int x = 0, y = 0;
    bool maximized = false;
    bool decorated = false;
    bool fullscreen = false;
};

// The state file's content: {"main": {"width": ..., ...}} by window label.
std::optional<WindowState> parse_window_state(const std::string& text, const std::string& label);
std::string window_state_text(const std::string& existing_text, const std::string& label, const WindowState& state);

// Keeps one window's state in `file`: restores it onto the window before the
// window is first shown, then saves it shortly after each change and when the
// window closes. Main thread.
class WindowStateKeeper {
public:
    WindowStateKeeper(GtkWindow* window, std::string label, std::filesystem::path file);
    ~WindowStateKeeper();
    WindowStateKeeper(const WindowStateKeeper&) = delete;
    WindowStateKeeper& operator=(const WindowStateKeeper&) = delete;

    void restore();

private:
    static int on_configure(void* widget, void* event, void* self);
    static int on_window_state(void* widget, void* event, void* self);
    static int on_delete(void* widget, void* event, void* self);
    static int on_save_due(void* self);
    void schedule_save();
    void save();

    GtkWindow* window_;
    std::string label_;
    std::filesystem::path file_;
    WindowState state_;
    bool known_ = false;  // state_ holds the window's real geometry
    unsigned save_source_ = 0;
};

}  // namespace qelm::shell::gtk
