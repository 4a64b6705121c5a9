// Window-state persistence: the main window's size, position, maximized,
// decorations and fullscreen states are kept in a file in the configuration
// folder and restored at the next start. Visibility is neither saved nor
// restored.
#pragma once

#include <cstdint>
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

// The most a state file may hold; a longer one is not this program's.
inline constexpr std::uint64_t window_state_file_limit = 64 * 1024;

// The state file's text, or "" when it is missing, is not a regular file (a
// pipe or a device is refused without blocking), is longer than the limit or
// cannot be read: a bad file means the configured defaults.
std::string read_window_state_file(const std::filesystem::path& file);

// The state to save, from what the window reports. A hidden window reports
// no real position, and a maximized or fullscreen one not its normal size:
// the geometry kept is the last one of the shown window in its normal state.
class WindowStateMemory {
public:
    // The state read back from the file at start.
    void restored(const WindowState& saved);
    // The window's current flags. A withdrawn (hidden) window's are not the
    // ones it comes back with, and are ignored.
    void flags_seen(bool withdrawn, bool maximized, bool fullscreen);
    // The window's current size and position, as the toolkit reports them.
    void geometry_seen(bool shown, int width, int height, int x, int y);
    void decorated_seen(bool decorated) { state_.decorated = decorated; }
    // Nothing until a real geometry is known.
    std::optional<WindowState> to_save() const;

private:
    WindowState state_;
    bool known_ = false;  // state_ holds a real geometry
};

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
    WindowStateMemory memory_;
    unsigned save_source_ = 0;
};

}  // namespace qelm::shell::gtk
