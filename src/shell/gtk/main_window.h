// The main window: a frameless GTK window around the page's web view.
#pragma once

#include <memory>
#include <string>

#include "shell/app.h"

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
    GtkWindow* gtk_window() const { return window_; }
    // False once the window was closed (the application is ending).
    bool open() const { return open_; }
    WebKitWebView* web_view() const { return view_; }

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
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    FileDrop* file_drop_ = nullptr;
    std::unique_ptr<WindowStateKeeper> state_keeper_;
    bool open_ = true;
    bool presented_ = false;        // present_first() has run
    bool hidden_at_start_ = false;  // hide() came before present_first()
};

}  // namespace qelm::shell::gtk
