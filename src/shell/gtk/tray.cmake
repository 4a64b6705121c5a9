# qelm_shell_tray: the tray icon as a StatusNotifierItem with a dbusmenu menu.
# Needs no display, so its test harness builds without the launcher too.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QELM_TRAY REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4 gdk-pixbuf-2.0 gio-2.0)

# The tray's picture, the 512 x 512 application icon, built into the program.
qelm_embed_file(${CMAKE_CURRENT_BINARY_DIR}/tray_icon_png.cpp ${PROJECT_SOURCE_DIR}/icons/icon.png
                shell/gtk/tray_icon_png.h qelm::shell::gtk kTrayIconPng kTrayIconPngSize)

add_library(qelm_shell_tray STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tray_status_notifier.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/tray_icon_png.cpp)
target_include_directories(qelm_shell_tray PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(qelm_shell_tray PRIVATE ${QELM_WARNINGS})
target_link_libraries(qelm_shell_tray PUBLIC qelm_base PkgConfig::QELM_TRAY)
