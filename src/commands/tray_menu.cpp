/*
 * Builds the tray menu from a set of labels and routes the user's choices by item id.
 * main_tray_spec supplies the first menu with default labels and both handlers; qelm_set_tray
 * later replaces the whole menu with the page's labels. The ids are fixed in build_tray_menu and
 * must match those that handle_tray_menu_event compares.
 */
#include "commands/tray_menu.h"

#include "commands/main_window.h"
#include "config/builtin_config.h"

namespace qelm::ipc {

TrayLabels default_tray_labels() { return TrayLabels{"QELM80Z", "QELM80Z", std::nullopt, "Quit"}; }

std::vector<shell::TrayItem> build_tray_menu(const TrayLabels& labels) {
    std::vector<shell::TrayItem> items;
    // The last two fields are whether the item is enabled and whether it is a separator.
    auto separator = [] { return shell::TrayItem{"", "", true, true}; };
    items.push_back({"status", labels.status, false, false});
    items.push_back(separator());
    if (labels.search) items.push_back({"search", *labels.search, true, false});
    items.push_back({"open", labels.open, true, false});
    items.push_back(separator());
    items.push_back({"quit", labels.quit, true, false});
    return items;
}

CommandResult qelm_set_tray(CommandContext& context, TrayLabels labels) {
    shell::TrayIcon* tray = context.app.tray("main");
    if (!tray) return Json(nullptr);
    Status replaced = tray->set_menu(build_tray_menu(labels));
    if (!replaced) return pass_on(replaced);
    return Json(nullptr);
}

void handle_tray_menu_event(shell::App& app, const PageReady& page_ready, std::string_view id) {
    if (id == "open") {
        show_main_window(app);
        return;
    }
    // Only quit depends on the flag: once the page is ready, it falls through to the event below.
    // A search choice is emitted in either state.
    if (id == "quit" && !page_ready.ready.load()) {
        app.exit(0);
        return;
    }
    (void)app.emit("qelm://tray", Json(std::string(id)));
}

void handle_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
    if (event.kind == shell::TrayIconEvent::Kind::click && event.button == shell::MouseButton::left &&
        event.state == shell::ButtonState::released) {
        show_main_window(app);
    }
}

shell::TraySpec main_tray_spec(shell::App& app, const PageReady& page_ready) {
    shell::TraySpec spec;
    spec.id = std::string(config::kIdentifier);
    spec.tooltip = std::string(config::kProductName);
    spec.menu = build_tray_menu(default_tray_labels());
    // Both handlers capture references, so the app and the flag must outlive the tray icon made
    // from this spec.
    spec.on_menu_choice = [&app, &page_ready](std::string_view id) { handle_tray_menu_event(app, page_ready, id); };
    spec.on_icon_event = [&app](const shell::TrayIconEvent& event) { handle_tray_icon_event(app, event); };
    return spec;
}

}  // namespace qelm::ipc
