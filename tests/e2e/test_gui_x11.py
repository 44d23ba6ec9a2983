"""GUI mode on a real X server with a real tray: started with -c, only the tray
icon shows; a left click brings the main window with the loaded fields, a
right click the menu, and "Beenden" ends the program with status 0."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11  # noqa: E402
from e2e_support import ONLINE_IP, PROVIDER, SERVICE, TEMPLATE, netlab  # noqa: E402

BIN = os.environ.get("PELORUS_BIN", "")
MODULE = os.environ.get("PELORUS_GUI_MODULE", "")


@unittest.skipUnless(BIN and MODULE and x11.available(), "needs the binary, the module and X tools")
class TrayStart(unittest.TestCase):
    def setUp(self):
        self.display = x11.Display()
        self.addCleanup(self.display.close)
        self.root = tempfile.mkdtemp(prefix="pelorus-x11.")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.app = os.path.join(self.root, "app")
        os.mkdir(self.app)
        for path in (BIN, MODULE):
            shutil.copy2(path, self.app)
        with open(os.path.join(self.app, "home.cfg"), "wb") as f:
            f.write("\ufeff\r\nNAME = home\r\nHOST = home.ddnss.de\r\nUSER = u\r\nPASS = pw\r\n"
                    "SSL = 1\r\nTIMER = 0\r\n".encode())

    def start(self, *args):
        env = dict(self.display.env, HOME=self.root, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=tempfile.mkdtemp(dir=self.root))
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        proc = subprocess.Popen([os.path.join(self.app, "pelorus"), *args], cwd=self.app,
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc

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
        self.assertEqual(d.geometry(editor)[2:], (655, 65))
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
class SecondInstance(unittest.TestCase):
    """A configuration with the timer on, started while it runs already: the
    second start is refused and neither sends a request nor writes a record."""

    def test_a_refused_second_start_sends_and_logs_nothing(self):
        lab = netlab.Lab()
        lab.reset()
        lab.route(SERVICE[0], netlab.reply(ONLINE_IP))
        lab.route(PROVIDER[2], netlab.reply("good"))
        display = x11.Display()
        self.addCleanup(display.close)
        root = tempfile.mkdtemp(prefix="pelorus-x11.")
        self.addCleanup(shutil.rmtree, root, True)
        app = os.path.join(root, "app")
        os.mkdir(app)
        for path in (BIN, MODULE):
            shutil.copy2(path, app)
        with open(os.path.join(app, "home.cfg"), "w") as f:
            f.write(f"NAME = home\nHOST = home.ddnss.de\nUURL = {TEMPLATE[2]}\nUSER = u\n"
                    "PASS = pw\nSSL = 1\nTIMER = 1\n")
        runtime = tempfile.mkdtemp(dir=root)
        os.chmod(runtime, 0o700)
        env = x11.no_leak_check(dict(display.env, HOME=root, QT_QPA_PLATFORM="xcb",
                                     XDG_RUNTIME_DIR=runtime))
        logs = os.path.join(app, "Logs")

        def start():
            proc = subprocess.Popen([os.path.join(app, "pelorus"), "-c", "home"], cwd=app,
                                    env=env, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: proc.poll() is None and proc.kill())
            return proc

        def records():
            return b"".join(open(os.path.join(logs, name), "rb").read()
                            for name in os.listdir(logs)).count(b"\r\n")

        first = start()
        # The timer's first run: asks the service, sends the update, writes its record.
        display.wait_for(lambda: os.path.isdir(logs) and records() == 1, "the first run's record")
        events = len(lab.events())
        self.assertEqual(len(lab.requests(PROVIDER[2])), 1)

        before = set(display.windows(name="^Pelorus$"))
        second = start()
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
