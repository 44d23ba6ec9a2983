"""A stand-in for the desktop's notification server on a private session bus:
it owns org.freedesktop.Notifications, records every Notify call and answers
with an id, the one it replaces or else the next of a counter, as the
Desktop Notifications protocol says.

Needs Debian's python3-gi (GLib's D-Bus), so it runs under /usr/bin/python3.
"""

import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"

XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>
"""


class NoticeServer:
    """Served from a GLib main loop of its own; `notices` holds one dict per Notify."""

    def __init__(self, address):
        self.notices = []
        self.closed = []
        self._lock = threading.Lock()
        self._next_id = 0
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        ready = threading.Event()
        self._thread = threading.Thread(target=self._serve, args=(address, ready), daemon=True)
        self._thread.start()
        if not ready.wait(60):
            raise AssertionError("the notification server did not take its name")

    def _serve(self, address, ready):
        self._context.push_thread_default()
        conn = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
        conn.register_object(PATH, info, self._call, None, None)
        reply = conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "RequestName",
                               GLib.Variant("(su)", (NAME, 4)), GLib.VariantType("(u)"),
                               Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            raise RuntimeError("the notification server's name is taken")
        ready.set()
        self._loop.run()
        conn.close_sync(None)

    def _call(self, conn, sender, path, iface, method, params, invocation):
        if method == "Notify":
            app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
            with self._lock:
                if replaces:
                    ident = replaces
                else:
                    self._next_id += 1
                    ident = self._next_id
                self.notices.append(dict(app=app, replaces=replaces, icon=icon, summary=summary,
                                         body=body, actions=actions, hints=hints,
                                         timeout=timeout, id=ident))
            invocation.return_value(GLib.Variant("(u)", (ident,)))
        elif method == "CloseNotification":
            with self._lock:
                self.closed.append(params.unpack()[0])
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "body-markup"],)))
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "pelorus tests", "0",
                                                            "1.2")))

    def received(self):
        with self._lock:
            return list(self.notices)

    def close(self):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, lambda: self._loop.quit() or False)
        self._thread.join(30)
