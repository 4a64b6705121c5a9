/*
 * Fills the tray item's settings from built-in values, points its two callbacks at the ipc
 * handlers, and has the item created and exported.
 */
#include "shell/gtk/tray_setup.h"

#include "config/builtin_config.h"
#include "ipc/commands/tray_menu.h"
#include "shell/gtk/tray_icon_png.h"
#include "shell/gtk/tray_status_notifier.h"

namespace qelm::shell::gtk {

Result<std::unique_ptr<TrayIcon>> create_tray(App& app, const PageReady& page_ready) {
    StatusNotifierSettings settings;
    settings.id = std::string(config::kIdentifier);
    settings.tooltip = std::string(config::kProductName);
    settings.icon_png = std::span(kTrayIconPng, kTrayIconPngSize);
    settings.menu = ipc::build_tray_menu(ipc::default_tray_labels());
    // The callbacks keep references, so app and page_ready must live at least as long as the icon.
    settings.on_menu_choice = [&app, &page_ready](std::string_view id) {
        ipc::handle_tray_menu_event(app, page_ready, id);
    };
    settings.on_icon_event = [&app](const ipc::TrayIconEvent& event) { ipc::handle_tray_icon_event(app, event); };
    return create_status_notifier_item(std::move(settings));
}

}  // namespace qelm::shell::gtk
