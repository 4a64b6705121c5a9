#include "shell/gtk/main_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/file_drop.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/web_view.h"
#include "shell/gtk/window_state.h"
#include "shell/gtk/glib_holders.h"

namespace qelm::shell::gtk {

namespace {

std::string css_color(const config::Rgba& rgba) {
    char text[48];
    g_snprintf(text, sizeof text, "rgba(%u,%u,%u,%.3f)", rgba.red, rgba.green, rgba.blue, rgba.alpha / 255.0);
    return text;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer shell) {
    return static_cast<GtkShell*>(shell)->close_allowed() ? FALSE : TRUE;
}

gboolean on_focus_in(GtkWidget* widget, GdkEvent*, gpointer) {
    gtk_window_set_urgency_hint(GTK_WINDOW(widget), FALSE);
    return FALSE;
}

// The page closed itself (window.close()). It goes through the same close
// handling as the title bar's button, so a ready page is asked first. Under
// WebDriver the driver ends its session this way, and the window must end.
void on_view_close(WebKitWebView* view, gpointer shell) {
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (!GTK_IS_WINDOW(window)) return;
    if (static_cast<GtkShell*>(shell)->options().automation)
        gtk_widget_destroy(window);
    else
        gtk_window_close(GTK_WINDOW(window));
}

}  // namespace

GtkMainWindow::GtkMainWindow(GtkShell& shell) : shell_(shell) {
    const config::WindowSpec& spec = shell.main_window_spec();
    window_.reset(GTK_WINDOW(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL))));
    GtkWindow* window = window_.get();
    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_decorated(window, spec.decorations);
    gtk_window_set_default_size(window, int(spec.size.width), int(spec.size.height));
    if (spec.min_size.width || spec.min_size.height) {
        GdkGeometry hints{};
        hints.min_width = int(spec.min_size.width);
        hints.min_height = int(spec.min_size.height);
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }

    // The page's background, painted before the page has drawn anything.
    GObjectHolder<GtkCssProvider> css(gtk_css_provider_new());
    std::string rule = "window { background-color: " + css_color(spec.background) + "; }";
    gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                   GTK_STYLE_PROVIDER(css.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(create_web_view(shell))));
    WebKitWebView* view = view_.get();
    GdkRGBA background{spec.background.red / 255.0, spec.background.green / 255.0,
                       spec.background.blue / 255.0, spec.background.alpha / 255.0};
    webkit_web_view_set_background_color(view, &background);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    file_drop_ = std::make_unique<FileDrop>(shell, GTK_WIDGET(view));

    window_.connect("delete-event", G_CALLBACK(on_delete_event), &shell);
    // The user's last size, position, maximized, decorations and fullscreen
    // states over the configured ones.
    state_keeper_ = std::make_unique<WindowStateKeeper>(window, spec.label,
                                                        shell.paths().config_dir / ".window-state.json");
    state_keeper_->restore();
    window_.connect("focus-in-event", G_CALLBACK(on_focus_in), nullptr);
    view_.connect("close", G_CALLBACK(on_view_close), &shell);
    window_.connect("destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                        static_cast<GtkMainWindow*>(self)->open_ = false;
                    }), this);
}

GtkMainWindow::~GtkMainWindow() = default;

void GtkMainWindow::load(const std::string& uri) { webkit_web_view_load_uri(view_.get(), uri.c_str()); }

void GtkMainWindow::present_first() {
    gtk_application_add_window(shell_.gtk_application(), window_.get());
    gtk_widget_show(GTK_WIDGET(view_.get()));
    if (!hidden_at_start_) gtk_widget_show(GTK_WIDGET(window_.get()));
    presented_ = true;
}

void GtkMainWindow::run_on_main(void (*operation)(GtkWindow*)) {
    if (shell_.on_main_thread()) {
        operation(window_.get());
        return;
    }
    GtkWindow* window = window_.get();
    shell_.post([operation, window] { operation(window); });
}

void GtkMainWindow::show() { run_on_main([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); }); }
void GtkMainWindow::hide() {
    // Hidden during set-up: the window is never shown, so it does not flash.
    if (!presented_ && shell_.on_main_thread()) hidden_at_start_ = true;
    run_on_main([](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}
void GtkMainWindow::minimize() { run_on_main([](GtkWindow* w) { gtk_window_iconify(w); }); }
void GtkMainWindow::unminimize() { run_on_main([](GtkWindow* w) { gtk_window_deiconify(w); }); }
void GtkMainWindow::maximize() { run_on_main([](GtkWindow* w) { gtk_window_maximize(w); }); }
void GtkMainWindow::unmaximize() { run_on_main([](GtkWindow* w) { gtk_window_unmaximize(w); }); }
void GtkMainWindow::set_focus() { run_on_main([](GtkWindow* w) { gtk_window_present(w); }); }
void GtkMainWindow::request_attention(Attention) {
    // X11 knows one urgency hint, which stays until the window is focused: it
    // serves both kinds.
    run_on_main([](GtkWindow* w) {
        if (!gtk_window_is_active(w)) gtk_window_set_urgency_hint(w, TRUE);
    });
}

bool GtkMainWindow::is_maximized() {
    // A flag the main loop keeps; reading it from another thread is a
    // harmless race with the next state change.
    return gtk_window_is_maximized(window_.get());
}

void GtkMainWindow::toggle_maximize() {
    if (gtk_window_is_maximized(window_.get())) gtk_window_unmaximize(window_.get());
    else gtk_window_maximize(window_.get());
}

void GtkMainWindow::start_dragging() {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_.get()));
    if (!gdk_window) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    // The press may have ended before the page's message arrived: a move
    // that starts without a held button would follow the pointer unasked.
    GdkModifierType state{};
    gdk_device_get_state(pointer, gdk_window, nullptr, &state);
    if (!(state & GDK_BUTTON1_MASK)) return;
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_.get(), 1, x, y, GDK_CURRENT_TIME);
}

}  // namespace qelm::shell::gtk
