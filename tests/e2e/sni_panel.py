"""A private session bus and a stand-in for a desktop panel that shows
StatusNotifierItems: it owns org.kde.StatusNotifierWatcher, registers its host,
and reads an item and its dbusmenu as a panel does (AboutToShow, GetLayout,
Event "clicked").

Needs Debian's python3-gi (GLib's D-Bus), so it runs under /usr/bin/python3.
"""

import os
import subprocess
import threading
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from x11 import wait_for  # noqa: E402  (the one readiness wait of the GUI tests)

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""


class SessionBus:
    """dbus-daemon on a socket in `folder`; address() for DBUS_SESSION_BUS_ADDRESS."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "bus")
        # Services the bus starts (the accessibility bus) put their sockets in
        # this folder, not in one that a test running beside it shares.
        self.proc = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
             f"--address=unix:path={self.path}"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env=dict(os.environ, XDG_RUNTIME_DIR=folder))
        # The daemon prints its address once it listens.
        self.address = self.proc.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start")

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)
        self.proc.stdout.close()


class Panel:
    """The watcher and host of a panel, served from a GLib main loop of its own."""

    def __init__(self, address, host=True):
        self.items = []
        self.host = False
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        ready = threading.Event()
        self._thread = threading.Thread(target=self._serve, args=(address, ready), daemon=True)
        self._thread.start()
        if not ready.wait(60):
            raise AssertionError("the panel did not take the watcher's name")
        if host:
            self.register_host()

    def _serve(self, address, ready):
        self._context.push_thread_default()
        self.conn = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.conn.register_object(WATCHER_PATH, info, self._call, self._get, None)
        reply = self.conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "RequestName",
                                    GLib.Variant("(su)", (WATCHER, 4)), GLib.VariantType("(u)"),
                                    Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            raise RuntimeError("the watcher's name is taken")
        ready.set()
        self._loop.run()
        # A closed panel no longer answers: it must not keep the watcher's name.
        self.conn.close_sync(None)

    def _call(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (arg,) = params.unpack()
            # An item names its service, or only its path on the caller's connection.
            service, item_path = (sender, arg) if arg.startswith("/") else (arg, "/StatusNotifierItem")
            self.items.append((service, item_path))
            conn.emit_signal(None, WATCHER_PATH, WATCHER, "StatusNotifierItemRegistered",
                             GLib.Variant("(s)", (service + item_path,)))
        invocation.return_value(None)

    def _get(self, conn, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [s + p for s, p in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.host)
        return GLib.Variant("i", 0)

    def register_host(self):
        """The panel's host comes up: as a panel that took the name earlier does."""
        def announce():
            self.host = True
            self.conn.emit_signal(None, WATCHER_PATH, WATCHER, "StatusNotifierHostRegistered",
                                  None)
            return False
        done = threading.Event()
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, lambda: (announce(), done.set())[0])
        done.wait(60)

    def close(self):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, lambda: self._loop.quit() or False)
        self._thread.join(30)

    # -- what a panel reads and sends -------------------------------------------------

    def wait_item(self):
        return wait_for(lambda: self.items[-1] if self.items else None, "a registered item")

    def _sync(self, service, path, iface, method, args=None, reply_type=None):
        reply = self.conn.call_sync(service, path, iface, method, args,
                                    GLib.VariantType(reply_type) if reply_type else None,
                                    Gio.DBusCallFlags.NONE, 30000, None)
        return reply.unpack() if reply is not None else None

    def prop(self, name):
        service, path = self.wait_item()
        return self._sync(service, path, PROPS, "Get", GLib.Variant("(ss)", (ITEM_IFACE, name)),
                          "(v)")[0]

    def tooltip(self):
        """The tooltip's title and text, as a panel shows them."""
        _icon, _pixmaps, title, text = self.prop("ToolTip")
        return title, text

    def icon(self):
        """The item's picture: (width, height, ARGB bytes) of each size."""
        return [(w, h, bytes(data)) for w, h, data in self.prop("IconPixmap")]

    def activate(self, x=0, y=0):
        service, path = self.wait_item()
        self._sync(service, path, ITEM_IFACE, "Activate", GLib.Variant("(ii)", (x, y)))

    def context_menu(self, x=0, y=0):
        service, path = self.wait_item()
        self._sync(service, path, ITEM_IFACE, "ContextMenu", GLib.Variant("(ii)", (x, y)))

    def menu(self):
        """Opens the menu as a panel does: its entries as (id, label, enabled); separators as None."""
        service, _path = self.wait_item()
        menu_path = self.prop("Menu")
        self._sync(service, menu_path, MENU_IFACE, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
        _revision, layout = self._sync(service, menu_path, MENU_IFACE, "GetLayout",
                                       GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        entries = []
        for child in layout[2]:
            ident, props, _children = child
            if props.get("type") == "separator":
                entries.append(None)
            else:
                entries.append((ident, props.get("label", ""), props.get("enabled", True)))
        return entries

    def labels(self):
        return [e[1] if e else "-" for e in self.menu()]

    def click(self, label):
        """Opens the menu and clicks the entry with this label (mnemonic marks aside),
        or the entry at this position."""
        service, _path = self.wait_item()
        menu_path = self.prop("Menu")
        menu = self.menu()
        if isinstance(label, int):
            entries = [menu[label]] if menu[label] else []
        else:
            entries = [e for e in menu if e and e[1].replace("_", "") == label]
        if not entries:
            raise AssertionError(f"no entry {label!r} in {self.labels()}")
        self._sync(service, menu_path, MENU_IFACE, "Event",
                   GLib.Variant("(isvu)", (entries[0][0], "clicked", GLib.Variant("i", 0),
                                           int(time.time()) & 0xFFFFFFFF)))

