"""A real X display for GUI tests: Xvfb, a tray host (trayer) and xdotool.

Used inside netlab/run.sh, whose private /tmp/.X11-unix keeps displays of
parallel harnesses apart.
"""

import ctypes
import ctypes.util
import os
import shutil
import subprocess
import time

# How long a test waits for something to be ready (a window, a file) before it
# fails: far beyond what a loaded 2-core machine needs, as only a fault reaches it.
READY_TIMEOUT = 90.0


def wait_for(condition, what, timeout=READY_TIMEOUT):
    """Polls until `condition` gives a true value; the limit only catches a hang."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.02)


def no_leak_check(env):
    """`env` for a GUI process of an AddressSanitizer build. LeakSanitizer's
    stop-the-world now and then crashes at the exit of a program with Qt's
    threads ("Tracer caught signal 11"), on X11 and Wayland alike: leaks of
    the GUI are checked by the in-process GUI tests, and those of the rest by
    the batch runs."""
    if "ASAN_OPTIONS" in env:
        env = dict(env, ASAN_OPTIONS=env["ASAN_OPTIONS"] + ":detect_leaks=0")
    return env


class Display:
    """Xvfb on a free display number with a system tray on top; stops on close()."""

    def __init__(self, width=1024, height=768, tray=True):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            # -noreset: by default the server starts over whenever its last client
            # leaves, and refuses connections meanwhile (a readiness probe is such a client).
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.menus = set()  # the windows open_tray_menu found
        self.env = no_leak_check(dict(os.environ, DISPLAY=self.name))
        # The number comes when the server listens; a client must also get in.
        self.wait_for(lambda: subprocess.run(["xdpyinfo"], env=self.env, capture_output=True)
                      .returncode == 0, "the X server to take clients")
        self.tray = None
        if tray:
            self.start_tray()

    def start_tray(self):
        """trayer, an XEmbed tray host, on top of the screen."""
        self.tray = subprocess.Popen(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
             "--height", "24", "--SetDockType", "false"], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for(lambda: self.windows(name="^panel$"), "the tray host's panel")

    def close(self):
        for proc in (self.tray, self.xvfb):
            if proc is None:
                continue
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()

    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              check=check).stdout

    def windows(self, name=None, cls=None):
        """Mapped windows matching a name or class pattern."""
        args = ["search", "--onlyvisible"]
        args += ["--name", name] if name is not None else ["--class", cls]
        return [int(w) for w in self.xdotool(*args, check=False).split()]

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", str(window))
        values = dict(line.split("=", 1) for line in out.split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def click(self, x, y, button):
        self.xdotool("mousemove", str(x), str(y), "click", str(button))

    def tray_icon(self, cls="^pelorus$"):
        """The centre of the program's icon in the tray, once it has settled there."""
        # Embedding reparents and moves the icon, and the panel then grows to
        # fit it; a click during that can be lost. Settled: inside the panel,
        # and where it was at the poll before.
        last = [None]

        def settled():
            panels = self.windows(name="^panel$")
            icons = [w for w in self.windows(cls=cls) if self.geometry(w)[1] < 24]
            if not panels or not icons:
                return None
            px, _py, pw, _ph = self.geometry(panels[0])
            now = self.geometry(icons[0])
            before, last[0] = last[0], now
            inside = px <= now[0] and now[0] + now[2] <= px + pw
            return now if inside and now == before else None

        x, y, w, h = self.wait_for(settled, "the tray icon")
        return x + w // 2, y + h // 2

    def open_tray_menu(self, x, y, cls="^pelorus$"):
        """Right-clicks the icon until a new window of the program (the menu) maps."""
        # A menu closed a moment ago may still be mapped, and Qt maps the same
        # window again: wait until it is gone, or the new one would go unseen.
        self.wait_for(lambda: not set(self.windows(cls=cls)) & self.menus, "the last menu to close")
        before = set(self.windows(cls=cls))
        deadline = time.monotonic() + READY_TIMEOUT
        while time.monotonic() < deadline:
            self.click(x, y, 3)
            try:
                menu = self.wait_for(lambda: set(self.windows(cls=cls)) - before, "the tray menu",
                                     timeout=5)
            except AssertionError:
                continue
            self.menus |= menu
            return menu
        raise AssertionError("the tray menu did not open")

    def close_box(self, window):
        """What a click on the close box asks: WM_DELETE_WINDOW, sent as a window manager does."""
        xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                    ctypes.c_void_p]
        xlib.XFlush.argtypes = xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                        ("pad", ctypes.c_long * 12)]  # an XEvent is 24 longs

        display = xlib.XOpenDisplay(self.name.encode())
        if not display:
            raise AssertionError("cannot open the display")
        try:
            event = ClientMessage()
            event.type = 33  # ClientMessage
            event.window = window
            event.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.format = 32
            event.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            if not xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
                raise AssertionError("XSendEvent failed")
            xlib.XFlush(display)
        finally:
            xlib.XCloseDisplay(display)

    def clipboard(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                              capture_output=True, text=True, timeout=5).stdout

    def set_clipboard(self, text):
        # xclip stays behind to serve the selection: no pipes for it to hold open.
        subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text.encode(),
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=5, check=True)
        self.wait_for(lambda: self.clipboard() == text, "the clipboard to take the text")

    wait_for = staticmethod(wait_for)


def available():
    return all(shutil.which(tool) for tool in ("Xvfb", "trayer", "xdotool", "xclip"))
