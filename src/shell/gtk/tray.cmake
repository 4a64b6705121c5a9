# qelm_shell_tray: the tray icon as a StatusNotifierItem with a dbusmenu menu.
# Needs no display, so its test harness builds without the launcher too.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QELM_TRAY REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4 gdk-pixbuf-2.0 gio-2.0)

# The tray's picture, the 512 x 512 application icon, built into the program.
set(tray_icon_png ${PROJECT_SOURCE_DIR}/icons/icon.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tray_icon_png})
file(READ ${tray_icon_png} tray_icon_hex HEX)
file(SIZE ${tray_icon_png} tray_icon_size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," tray_icon_bytes "${tray_icon_hex}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/tray_icon_png.cpp CONTENT [[
// Generated from icons/icon.png by the build; do not edit.
#include "shell/gtk/tray_icon_png.h"

namespace qelm::shell::gtk {
namespace {
const std::uint8_t icon_bytes[] = {@tray_icon_bytes@};
}
const std::uint8_t* const kTrayIconPng = icon_bytes;
const std::size_t kTrayIconPngSize = @tray_icon_size@;
}  // namespace qelm::shell::gtk
]] @ONLY)

add_library(qelm_shell_tray STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tray_status_notifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_setup.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/tray_icon_png.cpp)
target_include_directories(qelm_shell_tray PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(qelm_shell_tray PRIVATE ${QELM_WARNINGS})
target_link_libraries(qelm_shell_tray PUBLIC qelm_ipc_commands qelm_config PkgConfig::QELM_TRAY)
