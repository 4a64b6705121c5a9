"""A desktop's tray host for a window test: a StatusNotifierWatcher on the session bus.

Prints "ready" once it owns the watcher's name and "registered <service>" for every item that
registers. For each line "menu" on standard input it prints the newest item's menu labels as a
JSON list (separators as "-"), or "[]" when no item has registered.
Run with /usr/bin/python3 under dbus-run-session, before the launcher starts.
"""
import json
import sys

from gi.repository import Gio, GLib

from status_notifier_watcher import serve_watcher

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def say(line):
    print(line, flush=True)


def call(service, path, interface, method, args, reply):
    return bus.call_sync(service, path, interface, method, args, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


def menu_labels():
    if not registered:
        return []
    service = registered[-1]
    menu_path = call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                     GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")[0]
    layout = call(service, menu_path, "com.canonical.dbusmenu", "GetLayout",
                  GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")[1]
    return ["-" if props.get("type") == "separator" else props.get("label") for _, props, _ in layout[2]]


def on_input(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    if line.strip() == "menu":
        try:
            say(json.dumps(menu_labels()))
        except GLib.Error as error:
            say(json.dumps({"error": error.message}))
    return True


registered = serve_watcher(bus, lambda _, service: say("registered " + service), lambda: say("ready"))
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()
