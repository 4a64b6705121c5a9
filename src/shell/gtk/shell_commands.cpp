/*
 * Answers the page's window and application commands from a fixed table. run_shell_command first
 * asks the permission set, then strips the command's prefix, looks up the rest and calls the entry
 * with the shell and its main window. The entries call GTK directly, so they belong on the main
 * thread, and each returns JSON: null for actions, a value or an object for queries.
 */
#include "shell/gtk/shell_commands.h"

#include <gtk/gtk.h>

#include <functional>
#include <map>

#include "ipc/arguments.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_window.h"

namespace qelm::shell::gtk {

namespace {

using ShellCommand = std::function<Json(GtkShell&, GtkMainWindow&)>;

Json size_value(int width, int height) { return Json{{"width", width}, {"height", height}}; }

// The window with the frame the system draws around it.
GdkRectangle frame_extents(GtkMainWindow& window) {
    // A window that is not realized yet has no GdkWindow; the rectangle then stays all zero, and
    // so do the outer size and position taken from it.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
    GdkRectangle frame{};
    if (gdk_window) gdk_window_get_frame_extents(gdk_window, &frame);
    return frame;
}

bool has_state(GtkMainWindow& window, GdkWindowState flag) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
    // The state is a set of bits, so one flag is tested by masking: maximized (4) and fullscreen
    // (16) together give 20, and 20 & 16 is nonzero. Without a GdkWindow the answer is false.
    return gdk_window && (gdk_window_get_state(gdk_window) & flag);
}

// The commands this shell carries out; the permission set decides which of
// them the page may call.
const std::map<std::string_view, ShellCommand>& shell_commands() {
    // Built once on first use. The keys are views of string literals, which live as long as the
    // program.
    static const std::map<std::string_view, ShellCommand> commands = {
        {"window.start_dragging", [](GtkShell&, GtkMainWindow& w) { w.start_dragging(); return Json(nullptr); }},
        {"window.internal_toggle_maximize",
         [](GtkShell&, GtkMainWindow& w) { w.toggle_maximize(); return Json(nullptr); }},
        {"window.is_maximized", [](GtkShell&, GtkMainWindow& w) { return Json(w.is_maximized()); }},
        {"window.is_minimized",
         [](GtkShell&, GtkMainWindow& w) { return Json(has_state(w, GDK_WINDOW_STATE_ICONIFIED)); }},
        {"window.is_fullscreen",
         [](GtkShell&, GtkMainWindow& w) { return Json(has_state(w, GDK_WINDOW_STATE_FULLSCREEN)); }},
        {"window.is_focused",
         [](GtkShell&, GtkMainWindow& w) { return Json(bool(gtk_window_is_active(w.gtk_window()))); }},
        {"window.is_visible",
         [](GtkShell&, GtkMainWindow& w) { return Json(bool(gtk_widget_is_visible(GTK_WIDGET(w.gtk_window())))); }},
        {"window.is_decorated",
         [](GtkShell&, GtkMainWindow& w) { return Json(bool(gtk_window_get_decorated(w.gtk_window()))); }},
        {"window.is_resizable",
         [](GtkShell&, GtkMainWindow& w) { return Json(bool(gtk_window_get_resizable(w.gtk_window()))); }},
        {"window.title",
         [](GtkShell&, GtkMainWindow& w) {
             const char* title = gtk_window_get_title(w.gtk_window());
             // GTK returns null for a window without a title, and a JSON string cannot be built
             // from a null pointer.
             return Json(title ? title : "");
         }},
        {"window.scale_factor",
         [](GtkShell&, GtkMainWindow& w) { return Json(gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window()))); }},
        {"window.inner_size",
         [](GtkShell&, GtkMainWindow& w) {
             int width = 0, height = 0;
             // This is the size without the system's frame; window.outer_size below includes it.
             gtk_window_get_size(w.gtk_window(), &width, &height);
             return size_value(width, height);
         }},
        {"window.outer_size",
         [](GtkShell&, GtkMainWindow& w) {
             GdkRectangle frame = frame_extents(w);
             return size_value(frame.width, frame.height);
         }},
        {"window.inner_position",
         [](GtkShell&, GtkMainWindow& w) {
             int x = 0, y = 0;
             gtk_window_get_position(w.gtk_window(), &x, &y);
             return Json{{"x", x}, {"y", y}};
         }},
        {"window.outer_position",
         [](GtkShell&, GtkMainWindow& w) {
             GdkRectangle frame = frame_extents(w);
             return Json{{"x", frame.x}, {"y", frame.y}};
         }},
        {"app.name", [](GtkShell& s, GtkMainWindow&) { return Json(s.context().config.product_name); }},
        {"app.version", [](GtkShell& s, GtkMainWindow&) { return Json(s.context().config.version); }},
        {"app.identifier", [](GtkShell& s, GtkMainWindow&) { return Json(s.context().config.identifier); }},
    };
    return commands;
}

}  // namespace

Result<Json> run_shell_command(GtkShell& shell, std::string_view command, const Json&,
                               bool page_is_local) {
    const std::string& label = shell.main_window_spec().label;
    // The decision is made on the full command, prefix included, and before the lookup, so a
    // refused command gets the permission error whether or not it exists in the table.
    Status allowed = config::decide_shell_command(shell.context().permissions, command, label, page_is_local);
    if (!allowed) return pass_on(allowed);
    // Cuts up to and including the first colon: "core:window.title" becomes "window.title".
    // Without a colon, find returns npos, adding 1 wraps to 0, and the whole command is the key.
    std::string_view key = command.substr(command.find(':') + 1);
    auto found = shell_commands().find(key);
    GtkMainWindow* window = shell.main_window();
    // A known command that comes before the main window exists fails with the same text as an
    // unknown one, since every entry takes a window reference.
    if (found == shell_commands().end() || !window) return fail(ipc::command_not_found_text(command));
    return found->second(shell, *window);
}

}  // namespace qelm::shell::gtk
