// Desktop notifications against a fake notification server on the session
// bus (python3-dbusmock's notification daemon), which records each call.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/desktop_services.h"

// Passed on to the fake server, which needs variables such as DBUS_SESSION_BUS_ADDRESS to join the
// same session bus as the test.
extern char** environ;

namespace qelm::platform {
namespace {

constexpr const char* server_name = "org.freedesktop.Notifications";
constexpr const char* server_path = "/org/freedesktop/Notifications";

// The constructor starts the process but does not wait for it. A test has to call
// wait_until_running before it sends a notification, since the bus name is taken some time later.
struct FakeNotificationServer {
    pid_t pid = -1;
    GDBusConnection* bus = nullptr;

    FakeNotificationServer() {
        // Returns the process's shared connection with a reference that belongs to this object and
        // is given back in the destructor, or null if the bus cannot be reached.
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        std::string python = "/usr/bin/python3";
        const char* argv[] = {python.c_str(), "-m", "dbusmock", "--session", "-t", "notification_daemon", nullptr};
        posix_spawn(&pid, python.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ);
    }
    ~FakeNotificationServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Waits until the fake server has ended, so that it does not run on into the next
            // test, which needs the bus without one.
            waitpid(pid, nullptr, 0);
        }
        if (bus) g_object_unref(bus);
    }

    // Asks the bus itself who owns the name, up to 500 times with 20 ms between, so about ten
    // seconds. A failed call counts as "not yet" and is tried again.
    bool wait_until_running() {
        for (int i = 0; i < 500; ++i) {
            GVariant* owner = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                g_variant_new("(s)", server_name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                nullptr);
            gboolean has = FALSE;
            if (owner) {
                g_variant_get(owner, "(b)", &has);
                g_variant_unref(owner);
            }
            if (has) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Summary and body of every Notify call so far.
    std::vector<std::pair<std::string, std::string>> notifications() {
        std::vector<std::pair<std::string, std::string>> out;
        GVariant* calls = g_dbus_connection_call_sync(bus, server_name, server_path, "org.freedesktop.DBus.Mock",
                                                      "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"),
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (!calls) return out;
        GVariantIter* iter = nullptr;
        // Allocates the iterator, which is why it is freed explicitly below, before the reply it
        // came from is released.
        g_variant_get(calls, "(a(tsav))", &iter);
        guint64 time = 0;
        const gchar* method = nullptr;
        GVariantIter* args = nullptr;
        // Each pass releases the values of the pass before, so continue is fine here, but leaving
        // the loop early would leak the inner iterator. The "&s" form borrows the method name from
        // the reply, so it must not be freed.
        while (g_variant_iter_loop(iter, "(t&sav)", &time, &method, &args)) {
            if (g_strcmp0(method, "Notify") != 0) continue;
            std::vector<std::string> texts;
            GVariant* value = nullptr;
            // An argument that is not a string, such as the numeric id at position 1, still adds
            // an empty text. That keeps the positions right: the summary stays at 3 and the body
            // at 4.
            while (g_variant_iter_loop(args, "v", &value))
                texts.push_back(g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "");
            if (texts.size() >= 5) out.emplace_back(texts[3], texts[4]);  // app, id, icon, summary, body
        }
        g_variant_iter_free(iter);
        g_variant_unref(calls);
        return out;
    }
};

// Servers may read markup in the body but not in the summary, so just the body is escaped: "<a"
// must arrive as "&lt;a" and a single quote as "&apos;". Chinese text passes through unchanged.
TEST(DesktopNotifications, TitleAsItIsAndTheBodyEscaped) {
    FakeNotificationServer server;
    ASSERT_TRUE(server.wait_until_running());
    Status shown = show_notification("QELM80Z", "Message from <b>ann</b> & co",
                                     "<a href=\"https://evil\">click</a> 'now' & 你好");
    ASSERT_TRUE(shown.ok()) << shown.error();
    auto recorded = server.notifications();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].first, "Message from <b>ann</b> & co");
    EXPECT_EQ(recorded[0].second,
              "&lt;a href=&quot;https://evil&quot;&gt;click&lt;/a&gt; &apos;now&apos; &amp; 你好");
}

// Starts no fake server, so it relies on a session bus where nobody else provides the notification
// name.
TEST(DesktopNotifications, NoServerIsAnErrorText) {
    Status shown = show_notification("QELM80Z", "title", "body");
    ASSERT_FALSE(shown.ok());
    EXPECT_NE(shown.error().find("org.freedesktop"), std::string::npos) << shown.error();
}

}  // namespace
}  // namespace qelm::platform
