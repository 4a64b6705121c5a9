// The desktop shell on GTK 3 and WebKitGTK 4.1: one application with the main
// window and its web view, the event loop, events to the page from any
// thread, the native choosers and the system services.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/app_context.h"
#include "shell/gtk/glib_holders.h"
#include "shell/host.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace qelm::shell::gtk {

class GtkMainWindow;
class ByteChannel;

class GtkShell : public Host {
public:
    GtkShell(HostOptions options, const config::AppContext& context);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    // Host
    void set_setup_hook(std::function<Status(Host&)> hook) override { setup_hook_ = std::move(hook); }
    void set_close_request_handler(std::function<bool()> handler) override { close_handler_ = std::move(handler); }
    void set_second_instance_handler(std::function<void(std::vector<std::string>)> handler) override {
        second_instance_handler_ = std::move(handler);
    }
    void set_command_handler(CommandHandler handler) override { command_handler_ = std::move(handler); }
    void set_page_gone_handler(std::function<void()> handler) override { page_gone_handler_ = std::move(handler); }
    Status create_tray(std::string id, TraySpec spec) override;
    Result<int> run(const std::vector<std::string>& arguments) override;

    // App
    Window* window(std::string_view label) override;
    TrayIcon* tray(std::string_view id) override;
    Status emit(std::string_view event, const Json& payload) override;
    Status emit_all(const std::vector<Event>& events, std::function<void()> ran) override;
    void post(std::function<void()> task) override;
    void post_after_pending(std::function<void()> task) override;
    void exit(int code) override;
    void choose_file(const std::string& title, const std::vector<FileFilter>& filters, Chosen chosen) override;
    void choose_folder(const std::string& title, Chosen chosen) override;
    void choose_save_path(const std::string& suggested_name, Chosen chosen) override;
    Status notify(const std::string& title, const std::string& body) override;
    Status open_with_system(const std::string& target) override;
    const platform::AppPaths& paths() const override { return options_.paths; }

    // For the shell's own parts (main thread only).
    const config::AppContext& context() const { return context_; }
    // The configured window `main`.
    const config::WindowSpec& main_window_spec() const { return main_spec_; }
    const HostOptions& options() const { return options_; }
    const CommandHandler& command_handler() const { return command_handler_; }
    GtkMainWindow* main_window() { return main_window_.get(); }
    // The secret that only the injected bridge script knows.
    const std::string& bridge_token() const { return bridge_token_; }
    ByteChannel& byte_channel() { return *byte_channel_; }
    GtkApplication* gtk_application() const { return application_.get(); }
    // The system asked to close the main window: true lets it close.
    bool close_allowed() { return !close_handler_ || close_handler_(); }
    void page_process_gone() {
        if (page_gone_handler_) page_gone_handler_();
    }
    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

private:
    static void on_startup(GtkApplication* application, void* self);
    static void on_activate(GtkApplication* application, void* self);
    static int on_command_line(GtkApplication* application, void* command_line, void* self);
    void open_main_window();

    HostOptions options_;
    const config::AppContext& context_;
    config::WindowSpec main_spec_;
    std::function<Status(Host&)> setup_hook_;
    std::function<bool()> close_handler_;
    std::function<void(std::vector<std::string>)> second_instance_handler_;
    std::function<void()> page_gone_handler_;
    CommandHandler command_handler_;
    std::thread::id main_thread_;
    std::atomic<bool> exit_requested_{false};
    std::atomic<int> exit_code_{0};
    bool started_ = false;
    // Released in the reverse order: the main window with its web view
    // first, then the application (its handlers disconnected first), the
    // tray icons, and last the byte channel that served the view.
    std::string bridge_token_;
    std::unique_ptr<ByteChannel> byte_channel_;
    std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> trays_;
    ConnectedHolder<GtkApplication> application_;
    std::unique_ptr<GtkMainWindow> main_window_;
};

}  // namespace qelm::shell::gtk
