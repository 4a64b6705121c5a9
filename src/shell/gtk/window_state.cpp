/*
 * Remembers a window's size, position and flags across runs, in a JSON file with one entry per
 * window label. restore() applies the saved entry; after that, window events start a timer whose
 * save() reads the geometry from GTK, passes it through WindowStateMemory and rewrites the file.
 * The memory decides what counts, so that a maximized or hidden window does not overwrite the
 * normal geometry.
 */
#include "shell/gtk/window_state.h"

#include <gtk/gtk.h>


#include "platform/replace_file.h"
#include "platform/whole_file.h"

namespace qelm::shell::gtk {

namespace {

constexpr guint kSaveDelayMs = 400;

// A saved position that no monitor shows any longer (a monitor was removed)
// is not restored: the system places the window instead.
bool visible_on_a_monitor(int x, int y, int width, int height) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area{};
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        // One shared pixel is enough, and touching edges do not count: on a 1920 wide monitor at
        // 0, a window at x = 1919 overlaps and one at x = 1920 does not.
        bool overlaps = x < area.x + area.width && x + width > area.x && y < area.y + area.height &&
                        y + height > area.y;
        if (overlaps) return true;
    }
    return false;
}

}  // namespace

// A failed read gives an empty text, which the parser takes as nothing saved and window_state_text
// as a fresh start.
std::string read_window_state_file(const std::filesystem::path& file) {
    auto bytes = platform::read_file_whole(file, {.limit = window_state_file_limit});
    if (!bytes) return {};
    return std::string(bytes->begin(), bytes->end());
}

void WindowStateMemory::restored(const WindowState& saved) {
    state_ = saved;
    known_ = true;
}

void WindowStateMemory::flags_seen(bool withdrawn, bool maximized, bool fullscreen) {
    // A withdrawn window's flags are ignored, so hiding a maximized window does not forget that it
    // was maximized.
    if (withdrawn) return;
    state_.maximized = maximized;
    state_.fullscreen = fullscreen;
}

void WindowStateMemory::geometry_seen(bool shown, int width, int height, int x, int y) {
    // Keeps the size to return to: a 900 x 600 window that is maximized to 1920 x 1080 is still
    // saved as 900 x 600, with maximized set.
    if (!shown || state_.maximized || state_.fullscreen || width <= 0 || height <= 0) return;
    state_.width = width;
    state_.height = height;
    state_.x = x;
    state_.y = y;
    known_ = true;
}

std::optional<WindowState> WindowStateMemory::to_save() const {
    // Nothing is saved until a restore or a usable geometry has supplied real values.
    if (!known_) return std::nullopt;
    return state_;
}

std::optional<WindowState> parse_window_state(const std::string& text, const std::string& label) {
    // With exceptions off, broken or empty text yields a value that is not an object, so it ends
    // as nullopt here.
    Json all = Json::parse(text, nullptr, false);
    if (!all.is_object() || !all.contains(label) || !all[label].is_object()) return std::nullopt;
    const Json& entry = all[label];
    auto integer = [&](const char* key) -> std::optional<int> {
        if (!entry.contains(key) || !entry[key].is_number_integer()) return std::nullopt;
        auto value = entry[key].get<long long>();
        // Bounds the value before it is narrowed to int: 100001 is refused, and so is 640.0, which
        // is no integer. Negative positions pass, as a monitor may lie left of the origin.
        if (value < -100000 || value > 100000) return std::nullopt;
        return int(value);
    };
    auto flag = [&](const char* key) { return entry.contains(key) && entry[key].is_boolean() && entry[key].get<bool>(); };
    auto width = integer("width"), height = integer("height"), x = integer("x"), y = integer("y");
    if (!width || !height || !x || !y || *width <= 0 || *height <= 0) return std::nullopt;
    return WindowState{*width, *height, *x, *y, flag("maximized"), flag("decorated"), flag("fullscreen")};
}

std::string window_state_text(const std::string& existing_text, const std::string& label, const WindowState& state) {
    Json all = Json::parse(existing_text, nullptr, false);
    // Entries of other labels are kept; text that is not a JSON object is replaced as a whole.
    if (!all.is_object()) all = Json::object();
    all[label] = Json{{"width", state.width},         {"height", state.height},
                      {"x", state.x},                 {"y", state.y},
                      {"maximized", state.maximized}, {"decorated", state.decorated},
                      {"fullscreen", state.fullscreen}};
    return all.dump(2) + "\n";
}

WindowStateKeeper::WindowStateKeeper(GtkWindow* window, std::string label, std::filesystem::path file)
    : window_(window), label_(std::move(label)), file_(std::move(file)) {
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
}

WindowStateKeeper::~WindowStateKeeper() {
    // The window must still exist here, both for this call and for a pending save, which is
    // carried out now rather than lost.
    g_signal_handlers_disconnect_by_data(window_, this);
    if (save_source_) {
        g_source_remove(save_source_);
        save();
    }
}

void WindowStateKeeper::restore() {
    std::optional<WindowState> saved = parse_window_state(read_window_state_file(file_), label_);
    if (!saved) return;
    memory_.restored(*saved);
    // Call restore() before the window is first shown, since a default size has no effect later.
    // Size and position precede maximizing, so that they are what the window returns to.
    gtk_window_set_default_size(window_, saved->width, saved->height);
    if (visible_on_a_monitor(saved->x, saved->y, saved->width, saved->height)) gtk_window_move(window_, saved->x, saved->y);
    gtk_window_set_decorated(window_, saved->decorated);
    if (saved->maximized) gtk_window_maximize(window_);
    if (saved->fullscreen) gtk_window_fullscreen(window_);
}

int WindowStateKeeper::on_configure(void*, void*, void* data) {
    auto* self = static_cast<WindowStateKeeper*>(data);
    self->schedule_save();
    return FALSE;
}

int WindowStateKeeper::on_window_state(void*, void* event, void* data) {
    auto* self = static_cast<WindowStateKeeper*>(data);
    auto* change = static_cast<GdkEventWindowState*>(event);
    GdkWindowState now = change->new_window_state;
    self->memory_.flags_seen(now & GDK_WINDOW_STATE_WITHDRAWN, now & GDK_WINDOW_STATE_MAXIMIZED,
                             now & GDK_WINDOW_STATE_FULLSCREEN);
    self->schedule_save();
    return FALSE;
}

// The close may end the application at once: save now.
int WindowStateKeeper::on_delete(void*, void*, void* data) {
    static_cast<WindowStateKeeper*>(data)->save();
    return FALSE;
}

int WindowStateKeeper::on_save_due(void* data) {
    auto* self = static_cast<WindowStateKeeper*>(data);
    // Cleared because the source ends with this call; a stale id would keep schedule_save from
    // ever starting another timer.
    self->save_source_ = 0;
    self->save();
    return G_SOURCE_REMOVE;
}

void WindowStateKeeper::schedule_save() {
    // A running timer is not pushed back: events at 0, 100 and 390 ms lead to one save at about
    // 400 ms, which reads the geometry of that moment.
    if (!save_source_) save_source_ = g_timeout_add(kSaveDelayMs, on_save_due, this);
}

void WindowStateKeeper::save() {
    // Before it is realized, the window has no real geometry to record.
    if (!gtk_widget_get_realized(GTK_WIDGET(window_))) return;
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(window_, &width, &height);
    gtk_window_get_position(window_, &x, &y);
    memory_.geometry_seen(gtk_widget_get_visible(GTK_WIDGET(window_)), width, height, x, y);
    memory_.decorated_seen(gtk_window_get_decorated(window_));
    std::optional<WindowState> state = memory_.to_save();
    if (!state) return;
    if (!platform::create_folders(file_.parent_path())) return;
    // A failed write keeps the previous file; the next change tries again.
    (void)platform::write_file_replacing(file_,
                                         window_state_text(read_window_state_file(file_), label_, *state));
}

}  // namespace qelm::shell::gtk
