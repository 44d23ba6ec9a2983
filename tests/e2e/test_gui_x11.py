"""GUI mode on a real X server with a real tray: started with -c, only the tray
icon shows; a left click brings the main window with the loaded fields, a
right click the menu, and "Beenden" ends the program with status 0."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11  # noqa: E402
from e2e_support import (BIN, MODULE, ONLINE_IP, PROVIDER, SERVICE, TEMPLATE,  # noqa: E402
                         GuiTestCase, netlab, without_proofs)


@unittest.skipUnless(BIN and MODULE and x11.available(), "needs the binary, the module and X tools")
class TrayStart(GuiTestCase):
    def setUp(self):
        self.display = x11.Display()
        self.addCleanup(self.display.close)
        self.make_app("pelorus-x11.", NAME="home", HOST="home.ddnss.de", USER="u", PASS="pw",
                      SSL=1, TIMER=0)

    def start(self, *args):
        env = dict(self.display.env, HOME=self.root, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=self.runtime_folder())
        return self.launch(env, *args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def test_tray_start_window_menu_and_quit(self):
        proc = self.start("-c", "home")
        d = self.display
        x, y = d.tray_icon()
        self.assertEqual(d.windows(name="^Pelorus$"), [], "a window was mapped at start")

        d.click(x, y, 1)
        main = d.wait_for(lambda: d.windows(name="^Pelorus$"), "the main window")[0]
        self.assertEqual(d.geometry(main)[2:], (345, 225))
        # The first field has the focus: copy what it holds.
        d.xdotool("windowfocus", "--sync", str(main))
        d.xdotool("key", "--clearmodifiers", "ctrl+a", "ctrl+c")
        self.assertEqual(d.wait_for(lambda: d.clipboard().strip(), "the clipboard"), "home")

        # Ctrl+U, which a text field on X11 takes to delete its line, opens the
        # editor here, and the name stays.
        d.xdotool("key", "--clearmodifiers", "End", "ctrl+u")
        editor = d.wait_for(lambda: [w for w in d.windows(name="^Pelorus$") if w != main],
                            "the update-URL editor")[0]
        self.assertEqual(d.geometry(editor)[2:], (655, 135))
        # Esc in the open provider list closes the list, not the editor with it.
        ex, ey = d.geometry(editor)[:2]
        before = set(d.windows(cls="^pelorus$"))
        d.click(ex + 195, ey + 77, 1)  # the middle of the list's box
        popup = d.wait_for(lambda: sorted(set(d.windows(cls="^pelorus$")) - before),
                           "the open provider list")[0]
        d.xdotool("key", "Escape")
        d.wait_for(lambda: popup not in d.windows(cls="^pelorus$"), "the list to close")
        self.assertIn(editor, d.windows(name="^Pelorus$"))
        d.xdotool("windowfocus", "--sync", str(editor))
        d.xdotool("key", "--clearmodifiers", "Escape")
        d.wait_for(lambda: editor not in d.windows(name="^Pelorus$"), "the editor to hide")
        # Copying an emptied field would leave the clipboard as it was.
        d.set_clipboard("-")
        d.xdotool("windowfocus", "--sync", str(main))
        d.xdotool("key", "--clearmodifiers", "ctrl+a", "ctrl+c")
        copied = d.wait_for(lambda: d.clipboard().strip() not in ("", "-") and d.clipboard(),
                            "the copied name")
        self.assertEqual(copied.strip(), "home")

        menu = d.open_tray_menu(x, y)
        self.assertEqual(len(menu), 1)
        # Up from no selection reaches the last entry, "Beenden".
        d.xdotool("key", "Up", "Return")
        out, err = proc.communicate(timeout=x11.READY_TIMEOUT)
        self.assertEqual(proc.returncode, 0, err)
        self.assertEqual(d.windows(cls="^pelorus$"), [])


@unittest.skipUnless(BIN and MODULE and x11.available(), "needs the binary, the module and X tools")
class HttpsStaysHttps(GuiTestCase):
    """The walk that once sent a password in the clear: a hand-written https file
    without an SSL line loads as https, and an https URL pasted into the editor
    is saved with SSL = 1, whatever was pasted before it."""

    def test_a_loaded_and_a_pasted_https_url_stay_https(self):
        d = x11.Display()
        self.addCleanup(d.close)
        loaded = "https://<U>:<P>@dyn.example.net/nic/update?hostname=<H>"
        pasted = "https://<U>:<P>@other.example.net/nic/update?hostname=<H>"
        self.make_app("pelorus-https.", NAME="home", HOST="home.example.net", UURL=loaded,
                      USER="u", PASS="pw", TIMER=0)
        env = dict(d.env, HOME=self.root, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=self.runtime_folder())
        proc = self.launch(env, "-c", "home", stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        d.click(*d.tray_icon(), 1)
        main = d.wait_for(lambda: d.windows(name="^Pelorus$"), "the main window")[0]
        d.xdotool("windowfocus", "--sync", str(main))
        d.xdotool("key", "--clearmodifiers", "ctrl+u")
        editor = d.wait_for(lambda: [w for w in d.windows(name="^Pelorus$") if w != main],
                            "the update-URL editor")[0]
        d.xdotool("windowfocus", "--sync", str(editor))
        d.set_clipboard("-")
        d.xdotool("key", "--clearmodifiers", "ctrl+a", "ctrl+c")
        self.assertEqual(d.wait_for(lambda: d.clipboard() != "-" and d.clipboard(), "the URL"),
                         loaded)
        for url in ("http://plain.example.net/?h=<H>", pasted):
            d.set_clipboard(url)
            d.xdotool("key", "--clearmodifiers", "ctrl+a", "ctrl+v")
        d.xdotool("key", "--clearmodifiers", "Escape")
        d.wait_for(lambda: editor not in d.windows(name="^Pelorus$"), "the editor to hide")
        d.xdotool("windowfocus", "--sync", str(main))
        d.xdotool("key", "--clearmodifiers", "ctrl+s")
        path = os.path.join(self.app, "home.cfg")

        def saved():
            with open(path, "rb") as f:
                text = f.read().decode("utf-8-sig")
            return "other.example.net" in text and text

        text = d.wait_for(saved, "the saved configuration")
        self.assertIn("\r\nUURL = " + pasted + "\r\n", text)
        self.assertIn("\r\nSSL = 1\r\n", text)
        proc.kill()
        proc.wait()


@unittest.skipUnless(BIN and MODULE and x11.available(), "needs the binary, the module and X tools")
class SecondInstance(GuiTestCase):
    """A configuration with the timer on, started while it runs already: the
    second start is refused and neither sends a request nor writes a record."""

    def test_a_refused_second_start_sends_and_logs_nothing(self):
        lab = netlab.Lab()
        lab.reset()
        lab.route(SERVICE[0], netlab.reply(ONLINE_IP))
        lab.route(PROVIDER[2], netlab.reply("good"))
        display = x11.Display()
        self.addCleanup(display.close)
        self.make_app("pelorus-x11.", encoding="latin-1", NAME="home", HOST="home.ddnss.de",
                      UURL=TEMPLATE[2], USER="u", PASS="pw", SSL=1, TIMER=1)
        env = x11.no_leak_check(dict(display.env, HOME=self.root, QT_QPA_PLATFORM="xcb",
                                     XDG_RUNTIME_DIR=self.runtime_folder()))
        logs = os.path.join(self.app, "Logs")

        def start(path="home"):
            return self.launch(env, "-c", path, stderr=subprocess.DEVNULL)

        def records():
            # The runs' records; the proof after the update writes its own when it ends.
            return without_proofs(b"".join(open(os.path.join(logs, name), "rb").read()
                                           for name in os.listdir(logs))).count(b"\r\n")

        first = start()
        # The timer's first run: asks the service, sends the update, writes its record.
        display.wait_for(lambda: os.path.isdir(logs) and records() == 1, "the first run's record")
        events = len(lab.events())
        self.assertEqual(len(lab.requests(PROVIDER[2])), 1)

        # The same file, however the path to it is written.
        for path in ("home", "./home.cfg", os.path.join(self.app, "home.cfg")):
            with self.subTest(path):
                before = set(display.windows(name="^Pelorus$"))
                second = start(path)
                box = display.wait_for(lambda: set(display.windows(name="^Pelorus$")) - before,
                                       "the second start's message box").pop()
                display.xdotool("windowfocus", "--sync", str(box))
                display.xdotool("key", "--clearmodifiers", "Return")
                second.wait(timeout=x11.READY_TIMEOUT)
                self.assertEqual(second.returncode, 0)
                self.assertEqual(lab.events()[events:], [])
                self.assertEqual(records(), 1)
        first.kill()
        first.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)
