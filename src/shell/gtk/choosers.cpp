// The native file, folder and save choosers. Called from worker threads: the
// dialog runs on the main loop while the caller waits for the answer. The
// engine and retail pickers stand on their own, with no parent window; the
// save chooser belongs to the main window.
#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_window.h"

namespace qelm::shell::gtk {

namespace {

using Choice = std::optional<std::string>;

struct PendingChoice {
    std::promise<Choice> promise;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingChoice> pending(static_cast<PendingChoice*>(data));
    Choice choice;
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (path) choice = path;
        g_free(path);
    }
    g_object_unref(dialog);
    pending->promise.set_value(std::move(choice));
}

enum class Parent { none, main_window };

Choice run_chooser(GtkShell& shell, Parent parent,
                   std::function<GtkFileChooserNative*(GtkWindow* parent)> make) {
    auto pending = std::make_unique<PendingChoice>();
    std::future<Choice> answer = pending->promise.get_future();
    auto show = [&shell, parent, make = std::move(make), raw = pending.release()] {
        GtkMainWindow* window = parent == Parent::main_window ? shell.main_window() : nullptr;
        GtkFileChooserNative* dialog = make(window ? window->gtk_window() : nullptr);
        if (window) gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), raw);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    };
    if (shell.on_main_thread()) {
        // Not meant to be called here; still answer rather than deadlock.
        show();
        while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            g_main_context_iteration(nullptr, TRUE);
    } else {
        shell.post(std::move(show));
    }
    return answer.get();
}

}  // namespace

std::optional<std::string> GtkShell::choose_file(const std::string& title, const std::vector<FileFilter>& filters) {
    return run_chooser(*this, Parent::none, [title, filters](GtkWindow* parent) {
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
        for (const FileFilter& filter : filters) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
            for (const std::string& pattern : filter.patterns) gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), gtk_filter);
        }
        return dialog;
    });
}

std::optional<std::string> GtkShell::choose_folder(const std::string& title) {
    return run_chooser(*this, Parent::none, [title](GtkWindow* parent) {
        return gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr,
                                           nullptr);
    });
}

std::optional<std::string> GtkShell::choose_save_path(const std::string& suggested_name) {
    return run_chooser(*this, Parent::main_window, [suggested_name](GtkWindow* parent) {
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested_name.c_str());
        return dialog;
    });
}

}  // namespace qelm::shell::gtk
