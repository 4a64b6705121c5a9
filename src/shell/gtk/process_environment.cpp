#include "shell/gtk/process_environment.h"

#include <glib.h>

namespace qelm::shell::gtk {

namespace {

// Set by prepare_process_environment for this process alone; only the main
// thread reads and writes them.
bool gl_disabled_here = false;
bool egl_vendors_hidden_here = false;

// The toolkit reads it when it opens the display.
constexpr const char* kToolkitGl = "GDK_GL";
// The EGL loader reads them when EGL is first used.
constexpr const char* kEglVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";
constexpr const char* kEglVendorFolders = "__EGL_VENDOR_LIBRARY_DIRS";
// A folder that holds no vendor description.
constexpr const char* kNoEglVendors = "/nonexistent/qelm80z-no-egl-vendors";

}  // namespace

void prepare_process_environment() {
    // The page's script engine collects in two generations: short collections
    // of the newest objects run often, and a whole collection only once the
    // older generation has grown to several times its live size. Under a busy
    // lobby (thousands of room and presence updates) the objects that live a
    // few seconds reach the older generation, which then keeps tens of MiB of
    // them long after the traffic is gone, as no whole collection comes. Every
    // collection here is a whole one: the page's live data is small (about
    // 10 MiB), so a collection costs a few milliseconds more, and memory goes
    // back once the traffic ends.
    g_setenv("JSC_alwaysDoFullCollection", "1", FALSE);

    if (!g_getenv(kToolkitGl)) {
        g_setenv(kToolkitGl, "disable", TRUE);
        gl_disabled_here = true;
    }
    if (!g_getenv(kEglVendorFiles) && !g_getenv(kEglVendorFolders)) {
        g_setenv(kEglVendorFolders, kNoEglVendors, TRUE);
        egl_vendors_hidden_here = true;
    }
}

void restore_process_environment() {
    // Other threads may run by now (GLib's D-Bus worker); unsetting moves the
    // list's entries in place under the C library's lock and frees nothing.
    if (gl_disabled_here) g_unsetenv(kToolkitGl);
    if (egl_vendors_hidden_here) g_unsetenv(kEglVendorFolders);
    gl_disabled_here = false;
    egl_vendors_hidden_here = false;
}

}  // namespace qelm::shell::gtk
