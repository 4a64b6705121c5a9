// The main window: a frameless GTK window around the page's web view.
#pragma once

#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/gtk/glib_holders.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace qelm::shell::gtk {

class GtkShell;
class FileDrop;
class WindowStateKeeper;

class GtkMainWindow : public Window {
public:
    // Creates the window and its web view (main thread); the page is loaded
    // by load().
    explicit GtkMainWindow(GtkShell& shell);
    ~GtkMainWindow() override;
    GtkMainWindow(const GtkMainWindow&) = delete;
    GtkMainWindow& operator=(const GtkMainWindow&) = delete;

    void load(const std::string& uri);
    // Adds the window to the application and shows it, unless it was hidden
    // before (main thread, once).
    void present_first();
    GtkWindow* gtk_window() const { return window_.get(); }
    // False once the window was closed (the application is ending).
    bool open() const { return open_; }
    WebKitWebView* web_view() const { return view_.get(); }

    // Window. Called off the main thread, each operation is posted to it.
    void show() override;
    void hide() override;
    void minimize() override;
    void unminimize() override;
    void maximize() override;
    void unmaximize() override;
    bool is_maximized() override;
    void set_focus() override;
    void request_attention(Attention kind) override;

    // The drag region's two commands.
    void start_dragging();
    void toggle_maximize();

private:
    void run_on_main(void (*operation)(GtkWindow*));

    GtkShell& shell_;
    // Released in the reverse order: the state keeper, the drop target, the
    // window, and last the view, which is kept also after the window closed.
    // The window and the view drop the handlers connected here first.
    ConnectedHolder<WebKitWebView> view_;
    ConnectedHolder<GtkWindow> window_;
    std::unique_ptr<FileDrop> file_drop_;
    std::unique_ptr<WindowStateKeeper> state_keeper_;
    bool open_ = true;
    bool presented_ = false;        // present_first() has run
    bool hidden_at_start_ = false;  // hide() came before present_first()
};

}  // namespace qelm::shell::gtk
