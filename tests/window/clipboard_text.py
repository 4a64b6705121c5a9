#!/usr/bin/python3
# Prints the text of the desktop clipboard (the CLIPBOARD selection of the current display) and
# exits 0, or exits 3 when the clipboard holds no text.
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gtk  # noqa: E402

text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
if text is None:
    sys.exit(3)
sys.stdout.write(text)
