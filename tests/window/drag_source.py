#!/usr/bin/python3
# A window at the top left of the screen from which a file can be dragged
# (text/uri-list), for the window tests. Usage: drag_source.py <file>...
# Prints "ready" once shown and "drag-end" after each drag.
import sys
import gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk

uris = [Gio_uri for Gio_uri in (f'file://{p}' for p in sys.argv[1:])]

window = Gtk.Window(title='qelm-drag-source')
window.set_default_size(200, 200)
window.move(0, 0)
box = Gtk.EventBox()
box.add(Gtk.Label(label='drag me'))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
box.drag_source_add_uri_targets()
box.connect('drag-data-get', lambda widget, context, data, info, time: data.set_uris(uris))
# Said once a drag is over at the source, a failed drop's return animation included.
box.connect('drag-end', lambda widget, context: print('drag-end', flush=True))
window.connect('destroy', Gtk.main_quit)
window.show_all()
print('ready', flush=True)
Gtk.main()
