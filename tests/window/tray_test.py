"""The tray icon against a fake StatusNotifierWatcher on the session bus.

Runs the tray harness (the launcher's tray over a recording shell), plays the
desktop's tray host: registration (also when the watcher appears late), the
item's properties, the menu through com.canonical.dbusmenu, a left click
(Activate) and menu choices before and after the page is ready.
Run with /usr/bin/python3 under dbus-run-session.
"""
import queue
import subprocess
import sys
import threading
import time

from gi.repository import Gio, GLib

from status_notifier_watcher import serve_watcher

HARNESS = sys.argv[1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
context = GLib.MainContext.default()
registered = []  # (sender, service)


def start_watcher():
    owned = []
    serve_watcher(bus, lambda sender, service: registered.append((sender, service)), lambda: owned.append(True))
    wait_for(lambda: owned, "the watcher's name")


def wait_for(predicate, what, timeout=10):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        result = predicate()
        if result:
            return result
        time.sleep(0.01)
    raise AssertionError("timed out waiting for " + what)


class Harness:
    def __init__(self):
        self.process = subprocess.Popen([HARNESS], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.stderr = []
        threading.Thread(target=self._read, args=(self.process.stdout, self.lines.put), daemon=True).start()
        threading.Thread(target=self._read, args=(self.process.stderr, self.stderr.append), daemon=True).start()
        assert self.next_line() == "ready"

    @staticmethod
    def _read(stream, sink):
        for line in stream:
            sink(line.rstrip("\n"))

    def next_line(self, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            while context.iteration(False):
                pass
            try:
                return self.lines.get(timeout=0.02)
            except queue.Empty:
                pass
        raise AssertionError("the harness said nothing")

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.next_line()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def item_call(service, interface, method, args, reply):
    sender = service
    return bus.call_sync(sender, path_of(service, interface), interface, method, args,
                         GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 5000, None)


def path_of(service, interface):
    return "/StatusNotifierItem" if interface == "org.kde.StatusNotifierItem" else menu_path(service)


def prop(service, name):
    value = bus.call_sync(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)), GLib.VariantType("(v)"),
                          Gio.DBusCallFlags.NONE, 5000, None)
    return value.unpack()[0]


def menu_path(service):
    return prop(service, "Menu")


def menu(service):
    """The menu as (id, label, enabled) entries, separators as "-"."""
    layout = bus.call_sync(service, menu_path(service), "com.canonical.dbusmenu", "GetLayout",
                           GLib.Variant("(iias)", (0, -1, [])), GLib.VariantType("(u(ia{sv}av))"),
                           Gio.DBusCallFlags.NONE, 5000, None).unpack()[1]
    entries = []
    for child in layout[2]:
        item_id, props, _ = child
        if props.get("type") == "separator":
            entries.append("-")
        else:
            entries.append((item_id, props.get("label"), props.get("enabled", True)))
    return entries


def labels(entries):
    return [e if e == "-" else (e[1] + ("" if e[2] else " (disabled)")) for e in entries]


def click(service, entries, label):
    item_id = next(e[0] for e in entries if e != "-" and e[1] == label)
    bus.call_sync(service, menu_path(service), "com.canonical.dbusmenu", "Event",
                  GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("s", ""), 0)), None,
                  Gio.DBusCallFlags.NONE, 5000, None)


def expect_window(harness, expected, what):
    """Menu events reach the item from its idle handler: ask until they show."""
    end = time.monotonic() + 10
    while True:
        seen = harness.send("window")
        if seen == "window " + expected or time.monotonic() > end:
            break
        time.sleep(0.02)
    check(seen == "window " + expected, what + ": " + seen)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    # Started before any tray host: a warning, and the item registers as soon
    # as a watcher appears.
    harness = Harness()
    try:
        wait_for(lambda: any("no tray host" in line for line in harness.stderr), "the missing-host warning")
        check(harness.process.poll() is None, "the harness must keep running without a tray host")
        start_watcher()
        sender, service = wait_for(lambda: registered and registered[-1], "registration")
        check(service.startswith("org.kde.StatusNotifierItem-"), "service name " + service)

        check(prop(service, "ItemIsMenu") is False, "the item must not be menu-only")
        check(prop(service, "Title") == "QELM80Z", "title")
        check(prop(service, "ToolTip")[2] == "QELM80Z", "tooltip")
        check(prop(service, "Status") == "Active", "status")
        check(len(prop(service, "IconPixmap")) > 0, "icon pixmaps")

        entries = menu(service)
        check(labels(entries) == ["QELM80Z (disabled)", "-", "QELM80Z", "-", "Quit"], labels(entries))

        # A left click shows, restores and focuses the window.
        item_call(service, "org.kde.StatusNotifierItem", "Activate", GLib.Variant("(ii)", (0, 0)), None)
        expect_window(harness, "show,unminimize,set_focus,", "Activate shows the window")
        # A right click (the host then shows the menu), a middle click and
        # scrolling do not show the window.
        item_call(service, "org.kde.StatusNotifierItem", "ContextMenu", GLib.Variant("(ii)", (0, 0)), None)
        item_call(service, "org.kde.StatusNotifierItem", "SecondaryActivate", GLib.Variant("(ii)", (0, 0)), None)
        item_call(service, "org.kde.StatusNotifierItem", "Scroll", GLib.Variant("(is)", (1, "vertical")), None)
        check(harness.send("window") == "window show,unminimize,set_focus,", "only Activate shows")

        # The open item shows the window; the disabled status line does nothing.
        click(service, entries[:1], "QELM80Z")
        click(service, entries[1:], "QELM80Z")
        expect_window(harness, "show,unminimize,set_focus,show,unminimize,set_focus,", "open item")

        # New labels, with the search item, and an underscore shown as it is.
        answer = harness.send('invoke qelm_set_tray {"labels":{"status":"Online: a_b","open":"Open",'
                              '"search":"Find match","quit":"Exit"}}')
        check(answer == "answer null", answer)
        entries = menu(service)
        check(labels(entries) == ["Online: a__b (disabled)", "-", "Find match", "Open", "-", "Exit"],
              labels(entries))
        click(service, entries, "Find match")
        check(harness.next_line() == 'event qelm://tray "search"', "search goes to the page")
        answer = harness.send('invoke qelm_set_tray {"labels":["Online","Open",null,"Exit"]}')
        check(answer == "answer null", answer)
        entries = menu(service)
        check(labels(entries) == ["Online (disabled)", "-", "Open", "-", "Exit"], labels(entries))

        # Once the page is ready, quit is the page's choice.
        check(harness.send("invoke qelm_page_ready {}") == "answer null", "page ready")
        click(service, entries, "Exit")
        check(harness.next_line() == 'event qelm://tray "quit"', "quit goes to the page")
        check(harness.process.poll() is None, "the launcher keeps running")
    finally:
        harness.stop()

    # Before the page is ready, quit ends the launcher with code 0 and no event.
    registered.clear()
    harness = Harness()
    try:
        _, service = wait_for(lambda: registered and registered[-1], "registration of the second item")
        check(not any("no tray host" in line for line in harness.stderr), "no warning with a host present")
        try:
            click(service, menu(service), "Quit")
        except GLib.Error as error:  # the launcher may end before it answers
            check("NoReply" in error.message, error.message)
        check(harness.next_line() == "exit 0", "quit before ready exits")
        check(harness.process.wait(timeout=10) == 0, "exit code 0")
    finally:
        harness.stop()
    print("tray test passed")


main()
