// The tray icon on Linux desktops: a StatusNotifierItem exported on the
// session bus, its menu served through libdbusmenu. A left click on the icon
// (Activate) is reported as a released left click; the menu is shown by the
// desktop's tray host on a right click. The item registers with the
// StatusNotifierWatcher whenever one appears; a desktop without one shows no
// icon, which is no failure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/app.h"

namespace qelm::shell::gtk {

struct StatusNotifierSettings : TraySpec {
    std::span<const std::uint8_t> icon_png;
};

// Fails when the icon picture cannot be decoded, when there is no session bus
// or when the item cannot be exported on it. Runs on the main thread, whose
// main context then serves the item.
Result<std::unique_ptr<TrayIcon>> create_status_notifier_item(StatusNotifierSettings settings);

// The text as a menu label shows it: dbusmenu reads "_" as a mnemonic mark.
std::string menu_label_text(std::string_view text);

}  // namespace qelm::shell::gtk
