/*
 * Follows file drags over the web view through GTK's drag signals and reports them to the page as
 * enter, leave and drop events. Paths are not known from the motion itself: the first motion and
 * the drop each request the URI list, and the event goes out when the data arrives. The flags tell
 * which request is pending, and a short timer separates a real leave from the one GTK sends before
 * a drop. All handlers share this state.
 */
#include "shell/gtk/file_drop.h"

#include <gtk/gtk.h>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/glib_holders.h"

namespace qelm::shell::gtk {

namespace {

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

std::vector<std::string> dropped_paths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    StrvHolder uris(gtk_selection_data_get_uris(data));
    if (!uris) return paths;
    for (gchar** uri = uris.get(); *uri; ++uri) {
        CharsHolder path(g_filename_from_uri(*uri, nullptr, nullptr));
        // URIs that don't name a local file, such as http links, convert to null and are skipped,
        // so the list can come out empty.
        if (path) paths.emplace_back(path.get());
    }
    return paths;
}

}  // namespace

FileDrop::FileDrop(GtkShell& shell, GtkWidget* view) : shell_(shell), view_(view) {
    // Connected before the web view's own handlers run: a drag of files
    // from outside is answered here and never reaches the page as an HTML
    // drag.
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), this);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
}

FileDrop::~FileDrop() {
    // The handlers and the timer hold a raw pointer to this object; both must go before it does.
    // The view has to be still alive here.
    g_signal_handlers_disconnect_by_data(view_, this);
    if (leave_source_) g_source_remove(leave_source_);
}

bool FileDrop::carries_files(GdkDragContext* context) const {
    if (gtk_drag_get_source_widget(context)) return false;  // a drag inside the page
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
    return false;
}

// Leaves the timer and the stored position untouched for foreign drags, so callers can return
// FALSE and let the web view handle them.
bool FileDrop::follow(GdkDragContext* context, int x, int y) {
    if (!carries_files(context)) return false;
    if (leave_source_) {
        g_source_remove(leave_source_);
        leave_source_ = 0;
    }
    x_ = x;
    y_ = y;
    return true;
}

// Uses the position last stored by follow, since the data arrives later than the motion or drop
// that asked for it.
void FileDrop::emit(const char* event, const std::vector<std::string>& paths) {
    Json payload{{"paths", paths}, {"position", {{"x", x_}, {"y", y_}}}};
    (void)shell_.emit(event, payload);
}

int FileDrop::on_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, unsigned time, void* data) {
    auto* self = static_cast<FileDrop*>(data);
    if (!self->follow(context, x, y)) return FALSE;
    // Motion repeats while the pointer moves; the two flags limit it to one data request per
    // entry.
    if (!self->inside_ && !self->requested_) {
        self->requested_ = true;
        self->dropping_ = false;
        gtk_drag_get_data(widget, context, uri_list_atom(), time);
    }
    // Needed on each motion, also while the data is pending, to tell the source that a copy would
    // be accepted.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

// GTK reports a leave also right before a drop; the leave is only sent when
// no drop follows at once.
void FileDrop::on_leave(GtkWidget*, GdkDragContext* context, unsigned, void* data) {
    auto* self = static_cast<FileDrop*>(data);
    if (!self->carries_files(context) || !(self->inside_ || self->requested_)) return;
    // Waits 50 ms. A motion or drop within that time cancels the timer in follow, so crossing out
    // and straight back in sends neither a leave nor a second enter.
    if (!self->leave_source_) self->leave_source_ = g_timeout_add(50, on_leave_settled, self);
}

int FileDrop::on_leave_settled(void* data) {
    auto* self = static_cast<FileDrop*>(data);
    // Cleared first because returning G_SOURCE_REMOVE destroys the source; a kept id would later
    // be removed a second time.
    self->leave_source_ = 0;
    if (self->dropping_) return G_SOURCE_REMOVE;
    self->inside_ = false;
    self->requested_ = false;
    (void)self->shell_.emit("shell://drag-leave", Json(nullptr));
    return G_SOURCE_REMOVE;
}

int FileDrop::on_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, unsigned time, void* data) {
    auto* self = static_cast<FileDrop*>(data);
    if (!self->follow(context, x, y)) return FALSE;
    // Set before the request so that on_data treats the reply as the drop rather than as an enter.
    self->dropping_ = true;
    self->requested_ = true;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
    return TRUE;
}

void FileDrop::on_data(GtkWidget* widget, GdkDragContext* context, int, int, GtkSelectionData* selection,
                       unsigned, unsigned time, void* data) {
    auto* self = static_cast<FileDrop*>(data);
    if (!self->requested_ || !self->carries_files(context)) return;
    // This signal has no return value to claim it with, so stopping the emission is what keeps the
    // web view from also handling our data.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::vector<std::string> paths = dropped_paths(selection);
    if (self->dropping_) {
        self->emit("shell://drag-drop", paths);
        // Ends the drag for the source: success, and no deletion of the originals, as this is a
        // copy.
        gtk_drag_finish(context, TRUE, FALSE, time);
        self->inside_ = false;
        self->requested_ = false;
        self->dropping_ = false;
        return;
    }
    self->inside_ = true;
    self->requested_ = false;
    self->emit("shell://drag-enter", paths);
}

}  // namespace qelm::shell::gtk
