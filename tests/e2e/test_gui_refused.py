"""GUI starts that are refused before anything runs: a configuration another
process holds, a working folder other users may write, a "Logs" that cannot be
made. Each start shows its message box, waits for it, ends with status 0 once
it is dismissed, and has sent and logged nothing, though its configuration
(timer on) would update at once.

Runs inside netlab/run.sh under Debian's python3 (python3-pyatspi), on Xvfb
with trayer and a private session bus that brings up the AT-SPI bus: the box
is read over that bus, its icon from the screen (ImageMagick's import).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
import sni_panel  # noqa: E402
import x11  # noqa: E402
from netlab import lab as netlab  # noqa: E402

HOST = "home.ddnss.de"
PROVIDER = e2e.PROVIDER[2]
# Where an install puts the module and its marker, from the executable's folder.
MODULE_FROM_BIN = os.environ.get("PELORUS_MODULE_FROM_BIN", "../lib/pelorus")


# -- how each refusal is brought about: (text of the box, icon) ----------------------


def held_by_another_process(test):
    """A first start holds the configuration; it runs with the timer off, and the
    file is then rewritten in place (the same file to the claim) with it on."""
    test.write_home(TIMER=0)
    test.start()
    test.display.tray_icon()  # the claim comes before the icon
    test.write_home(TIMER=1)
    return "Konfiguration <home> läuft schon aktiv !", "warning"


def shared_working_folder(test):
    """An installed program keeps its working files in the user's data folder:
    here one that the user's group may write too."""
    bin_folder = os.path.join(test.root, "usr", "bin")
    module_folder = os.path.normpath(os.path.join(bin_folder, MODULE_FROM_BIN))
    os.makedirs(bin_folder)
    os.makedirs(module_folder, exist_ok=True)
    shutil.copy2(e2e.BIN, bin_folder)
    shutil.copy2(e2e.MODULE, module_folder)
    open(os.path.join(module_folder, "installed"), "w").close()
    test.exe = os.path.join(bin_folder, "pelorus")
    os.makedirs(test.data)
    os.chmod(test.data, 0o770)
    return test.data + "/  ist für andere Benutzer beschreibbar!", "error"


def logs_cannot_be_made(test):
    """A file where the "Logs" folder would go."""
    with open(os.path.join(test.app, "Logs"), "w") as f:
        f.write("not a folder\n")
    return test.app + "/  ist schreibgeschützt!", "error"


CASES = [
    ("second start", held_by_another_process),
    ("shared working folder", shared_working_folder),
    ("Logs cannot be made", logs_cannot_be_made),
]


def icon_kind(pixels):
    """Which message-box icon the RGB bytes show: "error" (a red disc), "warning" (a
    yellow sign), or None while nothing of either is painted."""
    red = yellow = 0
    for i in range(0, len(pixels) - 2, 3):
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        if r > 160 and b < 100:
            if g < 90:
                red += 1
            elif g > 140:
                yellow += 1
    area = len(pixels) // 3
    # A third of the square in one colour, and little of the other.
    for kind, count, other in (("error", red, yellow), ("warning", yellow, red)):
        if count > area // 3 and other < count // 10:
            return kind
    return None


class RefusedStart(e2e.GuiTestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        if not (e2e.BIN and e2e.MODULE and x11.available() and shutil.which("import")):
            raise unittest.SkipTest("needs the binary, the module, X tools and ImageMagick")
        try:
            import pyatspi  # noqa: F401
        except ImportError:
            raise unittest.SkipTest("needs python3-pyatspi")
        cls.lab = netlab.Lab()
        # One bus for all: libatspi stays on the accessibility bus it found first.
        cls.bus_root = tempfile.mkdtemp(prefix="pelorus-refused-bus.")
        cls.bus = sni_panel.SessionBus(cls.bus_root)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = cls.bus.address

    @classmethod
    def tearDownClass(cls):
        cls.bus.close()
        shutil.rmtree(cls.bus_root, True)

    def fresh(self):
        """A new display, application folder and lab for one case; a start of its
        configuration asks the service and updates at once. What a case before it
        left (a process, its display) goes first."""
        self.doCleanups()
        self.lab.reset()
        self.lab.route(e2e.SERVICE[0], netlab.reply(e2e.ONLINE_IP))
        self.lab.route(PROVIDER, netlab.reply("good " + e2e.ONLINE_IP))
        self.display = x11.Display()
        self.addCleanup(self.display.close)
        self.make_app("pelorus-refused.")
        self.exe = os.path.join(self.app, "pelorus")  # a portable copy, unless a case installs
        self.data = os.path.join(self.root, ".local", "share", "pelorus")
        self.write_home(TIMER=1)
        # The boxes' texts as the German interface shows them.
        self.env = dict(self.display.env, HOME=self.root, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8",
                        LANGUAGE="de", XDG_RUNTIME_DIR=self.runtime_folder(),
                        DBUS_SESSION_BUS_ADDRESS=self.bus.address,
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")

    def write_home(self, **keys):
        e2e.write_cfg(self.app, "home", NAME="home", HOST=HOST, UURL=e2e.TEMPLATE[2], USER="u",
                      PASS="pw", SSL=1, **keys)

    def start(self):
        stderr = tempfile.TemporaryFile("w+", dir=self.root)
        self.addCleanup(stderr.close)
        proc = subprocess.Popen([self.exe, "-c", "home"], cwd=self.app,
                                env=x11.no_leak_check(self.env), stdout=subprocess.DEVNULL,
                                stderr=stderr)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        proc.said = stderr
        return proc

    def said(self, proc):
        """What `proc` wrote on stderr (a sanitizer's report among it), for a failure."""
        proc.said.seek(0)
        return proc.said.read()[-20000:]

    # -- probes ------------------------------------------------------------------

    def working_files(self):
        """Every file below the folder of the configuration and the data folder,
        with its size and time."""
        found = {}
        for top in (self.app, self.data):
            for folder, _dirs, files in os.walk(top):
                for name in files:
                    st = os.stat(os.path.join(folder, name))
                    found[os.path.join(folder, name)] = (st.st_size, st.st_mtime_ns)
        return found

    def message_box(self, pid):
        """The message box of process `pid` as a screen reader finds it: its title,
        texts, icons and buttons, or None while there is none (or it is not complete)."""
        import pyatspi

        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None or app.get_process_id() != pid:
                continue
            for j in range(app.childCount):
                box = app.getChildAtIndex(j)
                if box is None or box.getRole() != pyatspi.ROLE_ALERT:
                    continue
                found = {"title": box.name, "texts": [], "images": [], "buttons": []}

                def walk(node):
                    for k in range(node.childCount):
                        child = node.getChildAtIndex(k)
                        if child is None:
                            continue
                        role = child.getRole()
                        if role == pyatspi.ROLE_LABEL:
                            found["texts"].append(child.name)
                        elif role == pyatspi.ROLE_IMAGE:
                            found["images"].append(child)
                        elif role == pyatspi.ROLE_PUSH_BUTTON:
                            found["buttons"].append(child)
                        walk(child)

                walk(box)
                if found["texts"] and found["buttons"]:
                    return found
        return None

    def screen_pixels(self, node):
        """The RGB bytes of the screen where `node` shows."""
        ext = node.queryComponent().getExtents(0)  # desktop coordinates
        return subprocess.run(
            ["import", "-window", "root", "-crop", f"{ext.width}x{ext.height}+{ext.x}+{ext.y}",
             "-depth", "8", "rgb:-"], env=self.display.env, capture_output=True, check=True,
            timeout=30).stdout

    def centre(self, node):
        ext = node.queryComponent().getExtents(0)
        return ext.x + ext.width // 2, ext.y + ext.height // 2

    # -- the cases -----------------------------------------------------------------

    def test_each_refusal_shows_its_box_and_ends_with_nothing_sent_or_logged(self):
        for label, prepare in CASES:
            with self.subTest(label):
                self.fresh()
                text, icon = prepare(self)
                files = self.working_files()
                events = len(self.lab.events())
                proc = self.start()
                box = x11.wait_for(lambda: proc.poll() is not None or self.message_box(proc.pid),
                                   "the message box")
                self.assertIsInstance(box, dict, f"ended with status {proc.returncode} and no box; "
                                      f"stderr: {self.said(proc)}")
                self.assertEqual(box["title"], "Pelorus")
                self.assertEqual(box["texts"], [text])
                self.assertEqual(len(box["images"]), 1)
                shown = x11.wait_for(lambda: icon_kind(self.screen_pixels(box["images"][0])),
                                     "the box's icon on the screen")
                self.assertEqual(shown, icon)
                self.assertEqual([b.name for b in box["buttons"]], ["OK"])
                self.assertIsNone(proc.poll(), "the process ended with the box still up")

                self.display.click(*self.centre(box["buttons"][0]), 1)
                # Until it ends, or shows that it went on: a request, a file.
                x11.wait_for(lambda: proc.poll() is not None or self.lab.events()[events:]
                             or self.working_files() != files, "the process to end")
                self.assertEqual(self.lab.events()[events:], [])
                self.assertEqual(self.working_files(), files)
                proc.wait(timeout=x11.READY_TIMEOUT)
                self.assertEqual(proc.returncode, 0, self.said(proc))


if __name__ == "__main__":
    unittest.main(verbosity=2)
