/*
 * Runs the launcher's GTK application. run() prepares the environment, registers with GLib and
 * either opens the main window or, as a second launch, hands its command line to the running one.
 * After that the main loop drives everything: signal handlers reach the shell through their data
 * pointer, and post() brings work from other threads onto the loop. Events go to the page only
 * while the window is open. exit() records a code and stops the loop, after which run() ends the
 * process with that code.
 */
#include "shell/gtk/gtk_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/desktop_services.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/byte_channel.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/tray_icon_png.h"
#include "shell/gtk/tray_status_notifier.h"
#include "shell/gtk/process_environment.h"
#include "shell/gtk/glib_holders.h"

namespace qelm::shell::gtk {

namespace {

// Returning G_SOURCE_REMOVE makes this a one-shot source; GLib then calls delete_task on the same
// pointer.
gboolean run_task(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

// GLib also calls this when a source is dropped before it ran, so the task is freed exactly once
// either way.
void delete_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Windows without an icon of their own show the application's.
void set_default_icon(const std::optional<config::WindowIcon>& icon) {
    // The pixel data must be exactly four bytes per pixel with no row padding: a 32 by 32 icon
    // needs 4096 bytes. Anything else leaves the default icon unset, since the pixbuf would
    // otherwise read past the data.
    if (!icon || icon->width == 0 || icon->height == 0 || icon->rgba.size() != std::size_t(icon->width) * icon->height * 4)
        return;
    // g_bytes_new copies the pixels and the pixbuf keeps its own reference to them, so the icon
    // does not depend on the configuration's storage.
    BytesHolder pixels(g_bytes_new(icon->rgba.data(), icon->rgba.size()));
    GObjectHolder<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                              int(icon->width), int(icon->height),
                                                              int(icon->width) * 4));
    gtk_window_set_default_icon(pixbuf.get());
}

}  // namespace

// The context is kept by reference and must outlive the shell. The byte channel can take
// bridge_token_ here because that member is declared, and so initialized, before it.
GtkShell::GtkShell(HostOptions options, const config::AppContext& context)
    : options_(std::move(options)),
      context_(context),
      bridge_token_(ipc::random_hex_id()),
      byte_channel_(std::make_unique<ByteChannel>(bridge_token_)) {
    for (const config::WindowSpec& spec : context.config.windows)
        if (spec.label == config::kMainWindowLabel) main_spec_ = spec;
}

// Defined here, where the types that the header only declares are complete, as their unique_ptr
// members need.
GtkShell::~GtkShell() = default;

// An id that is already in use replaces the earlier icon, which ends any pointer tray() gave out
// for it. On failure the map stays as it was.
Status GtkShell::create_tray(std::string id, TraySpec spec) {
    StatusNotifierSettings settings{std::move(spec), std::span(kTrayIconPng, kTrayIconPngSize)};
    auto tray = create_status_notifier_item(std::move(settings));
    if (!tray) return pass_on(tray);
    trays_[std::move(id)] = std::move(*tray);
    return {};
}

Result<int> GtkShell::run(const std::vector<std::string>& arguments) {
    main_thread_ = std::this_thread::get_id();
    // This has to come before gtk_init_check, which opens the display and reads the toolkit's
    // settings from the environment.
    prepare_process_environment();
    if (!gtk_init_check(nullptr, nullptr)) return fail("the display cannot be opened");
    if (main_spec_.label.empty()) return fail("the configuration has no window `main`");
    set_default_icon(context_.default_window_icon);

    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    // Under automation each launch is its own primary instance, so a test never hands its command
    // line to a launcher that is already running.
    if (options_.automation) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
    application_.reset(gtk_application_new(context_.config.identifier.c_str(), flags));
    // Connected before registration, because registering the first instance already emits
    // "startup".
    application_.connect("startup", G_CALLBACK(on_startup), this);
    application_.connect("activate", G_CALLBACK(on_activate), this);
    application_.connect("command-line", G_CALLBACK(on_command_line), this);

    // Registering tells a first launch from a second one. The first opens
    // its window at once, so that the web view's processes start while the
    // application's loop is still being set up; a second one only hands its
    // command line to the first (in run below) and ends.
    ErrorHolder error;
    if (!g_application_register(G_APPLICATION(application_.get()), nullptr, error.out()))
        return fail(error ? error.get()->message : "the application could not be registered");
    if (!g_application_get_is_remote(G_APPLICATION(application_.get()))) open_main_window();

    // The pointers borrow from the caller's strings, which stay alive for the whole run. The
    // closing null is not counted: two arguments give three entries and a count of 2.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int code = g_application_run(G_APPLICATION(application_.get()), int(arguments.size()), argv.data());
    if (exit_requested_) {
        // Nothing of the program runs at exit: workers and detached threads
        // end with the process.
        std::fflush(nullptr);
        // _exit does not flush stdio buffers, hence the fflush before it. A loop that ended
        // without exit(), such as after the window closed, returns normally below.
        _exit(exit_code_);
    }
    return code;
}

void GtkShell::on_startup(GtkApplication*, void*) {}

void GtkShell::on_activate(GtkApplication*, void* data) {
    auto* self = static_cast<GtkShell*>(data);
    if (!self->started_) self->open_main_window();
}

// The returned number becomes the exit status of the launch that sent the command line.
int GtkShell::on_command_line(GtkApplication*, void* command_line, void* data) {
    auto* self = static_cast<GtkShell*>(data);
    if (!g_application_command_line_get_is_remote(G_APPLICATION_COMMAND_LINE(command_line))) {
        // This launch's own command line: its window is open already.
        if (!self->started_) self->open_main_window();
        return 0;
    }
    // A second launch: it ends as soon as this returns.
    StrvHolder argv(g_application_command_line_get_arguments(G_APPLICATION_COMMAND_LINE(command_line), nullptr));
    std::vector<std::string> arguments;
    for (gchar** argument = argv.get(); argument && *argument; ++argument) arguments.emplace_back(*argument);
    if (self->second_instance_handler_) self->second_instance_handler_(std::move(arguments));
    return 0;
}

void GtkShell::open_main_window() {
    // Set before anything else, so that a later "activate" or "command-line" signal does not open
    // a second window.
    started_ = true;
    main_window_ = std::make_unique<GtkMainWindow>(*this);
    main_window_->load(std::string("app://localhost") + main_spec_.start_route);
    if (setup_hook_) {
        // The hook runs after loading has begun but before the window is shown, so window()
        // already works in it and a hide() there keeps the window from appearing. Tasks it posts
        // wait for the loop.
        Status setup = setup_hook_(*this);
        if (!setup) {
            std::fprintf(stderr, "error while setting up the QELM80Z launcher: %s\n", setup.error().c_str());
            std::fflush(nullptr);
            _exit(101);
        }
    }
    main_window_->present_first();
}

Window* GtkShell::window(std::string_view label) {
    if (label != main_spec_.label) return nullptr;
    return main_window_.get();
}

// The map's transparent comparison looks the view up without building a string. The map keeps
// ownership of the icon.
TrayIcon* GtkShell::tray(std::string_view id) {
    auto found = trays_.find(id);
    return found == trays_.end() ? nullptr : found->second.get();
}

// Callable from any thread. The task never runs inside this call, even on the main thread, so
// callers may hold state that the task also needs.
void GtkShell::post(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), delete_task);
}

// Below the default priority of answers and events, at the idle priority.
void GtkShell::post_after_pending(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_task, new std::function<void()>(std::move(task)), delete_task);
}

// Works on the web view directly instead of posting, so it belongs on the main thread. Without an
// open window the events are dropped, but `ran` is still called, so a caller waiting for it goes
// on.
Status GtkShell::emit_all(const std::vector<Event>& events, std::function<void()> ran) {
    if (main_window_ && main_window_->open()) deliver_events(main_window_->web_view(), events, std::move(ran));
    else if (ran) ran();
    return {};
}

Status GtkShell::emit(std::string_view event, const Json& payload) {
    std::string name(event);
    // Name and payload are copied because the caller's may be gone when the task runs. The window
    // is checked inside the task, as it can close in between; success here means queued, not
    // delivered.
    post([this, name = std::move(name), payload] {
        if (main_window_ && main_window_->open()) deliver_event(main_window_->web_view(), name, payload);
    });
    return {};
}

void GtkShell::exit(int code) {
    // The code is stored before the flag, so whoever sees the flag set also reads the right code.
    exit_code_ = code;
    exit_requested_ = true;
    post([this] {
        if (application_) g_application_quit(G_APPLICATION(application_.get()));
    });
}

Status GtkShell::notify(const std::string& title, const std::string& body) {
    return platform::show_notification(context_.config.product_name, title, body);
}

Status GtkShell::open_with_system(const std::string& target) {
    return platform::open_with_default_handler(target);
}

}  // namespace qelm::shell::gtk

namespace qelm::shell {

// The host keeps a reference to the context, which must outlive it.
std::unique_ptr<Host> make_host(HostOptions options, const config::AppContext& context) {
    return std::make_unique<gtk::GtkShell>(std::move(options), context);
}

}  // namespace qelm::shell
