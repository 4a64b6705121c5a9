// The native file, folder and save choosers. The dialog is opened from the
// main loop and its answer handed on from there; nobody waits for it. The
// engine and retail pickers stand on their own, with no parent window; the
// save chooser belongs to the main window.
#include <gtk/gtk.h>

#include <memory>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/glib_holders.h"

namespace qelm::shell::gtk {

namespace {

using Choice = std::optional<std::string>;

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<App::Chosen> chosen(static_cast<App::Chosen*>(data));
    GObjectHolder<GtkNativeDialog> owned(dialog);
    Choice choice;
    if (response == GTK_RESPONSE_ACCEPT) {
        CharsHolder path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        if (path) choice = path.get();
    }
    owned.reset();
    (*chosen)(std::move(choice));
}

enum class Parent { none, main_window };

// Opens the dialog from the main loop; its response hands the choice on.
void run_chooser(GtkShell& shell, Parent parent, std::function<GtkFileChooserNative*(GtkWindow* parent)> make,
                 App::Chosen chosen) {
    shell.post([&shell, parent, make = std::move(make), chosen = std::move(chosen)]() mutable {
        GtkMainWindow* window = parent == Parent::main_window ? shell.main_window() : nullptr;
        GtkFileChooserNative* dialog = make(window ? window->gtk_window() : nullptr);
        if (window) gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), new App::Chosen(std::move(chosen)));
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
}

}  // namespace

void GtkShell::choose_file(const std::string& title, const std::vector<FileFilter>& filters, Chosen chosen) {
    run_chooser(*this, Parent::none, [title, filters](GtkWindow* parent) {
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
        for (const FileFilter& filter : filters) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
            for (const std::string& pattern : filter.patterns) gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), gtk_filter);
        }
        return dialog;
    }, std::move(chosen));
}

void GtkShell::choose_folder(const std::string& title, Chosen chosen) {
    run_chooser(*this, Parent::none, [title](GtkWindow* parent) {
        return gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr,
                                           nullptr);
    }, std::move(chosen));
}

void GtkShell::choose_save_path(const std::string& suggested_name, Chosen chosen) {
    run_chooser(*this, Parent::main_window, [suggested_name](GtkWindow* parent) {
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested_name.c_str());
        return dialog;
    }, std::move(chosen));
}

}  // namespace qelm::shell::gtk
