"""The tray on StatusNotifierItem panels, on X11 (Xvfb) and on Wayland
(headless weston): a stand-in panel on a private session bus reads the item
and its menu and clicks through it, as Plasma, GNOME's AppIndicator extension
and Wayland panels do. Also a tray that comes after the program, and displays
that cannot be reached.

Runs inside netlab/run.sh under Debian's python3 (python3-gi).
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
import sni_panel  # noqa: E402
import wayland  # noqa: E402
import x11  # noqa: E402
from netlab import lab as netlab  # noqa: E402

HOST = "home.ddnss.de"
MENU = ["Information", "-", HOST + " (Log)", "-", "Autostart inaktiv", "Autostart öffnen",
        "Hinweise aktiv", "Timer inaktiv", "-", "Update", "Force-Update", "-", "Beenden"]


class GuiRun(e2e.GuiTestCase):
    """An application folder with the real binary and module, a private bus and a panel."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        if not (e2e.BIN and e2e.MODULE):
            raise unittest.SkipTest("PELORUS_BIN or PELORUS_GUI_MODULE is not set")
        cls.lab = netlab.Lab()

    def setUp(self):
        self.lab.reset()
        self.lab.route(e2e.SERVICE[0], netlab.reply(e2e.ONLINE_IP))
        self.make_app("pelorus-sni.", NAME="home", HOST=HOST, UURL=e2e.TEMPLATE[1], USER="u",
                      PASS="pw", SSL=1, TIMER=0)
        self.bus = sni_panel.SessionBus(self.root)
        self.addCleanup(self.bus.close)

    def panel(self, host=True):
        panel = sni_panel.Panel(self.bus.address, host=host)
        self.addCleanup(panel.close)
        return panel

    def start(self, display_env, *args, log=None, leak_check=False):
        runtime = self.runtime_folder()
        env = dict(display_env, HOME=self.root, DBUS_SESSION_BUS_ADDRESS=self.bus.address,
                   LANG="C.UTF-8")
        # A private runtime folder for the instance claim, except where Wayland's socket is.
        env.setdefault("XDG_RUNTIME_DIR", runtime)
        if log is not None:
            env["WAYLAND_DEBUG"] = "client"
        env = x11.no_leak_check(env)
        if leak_check and "ASAN_OPTIONS" in env:
            # The later setting counts. The full unwinder names the functions
            # inside Qt (built without frame pointers) that suppressions match.
            env["ASAN_OPTIONS"] += ":detect_leaks=1:fast_unwind_on_malloc=0"
        self.stderr_path = log or os.path.join(runtime, "stderr")
        self.stderr = open(self.stderr_path, "w")
        self.addCleanup(self.stderr.close)
        return self.launch(env, *args, stdout=subprocess.DEVNULL, stderr=self.stderr)

    def assert_ended_well(self, proc):
        """Status 0, or what the program said on stderr (sanitizer reports among it)."""
        status = proc.wait(timeout=60)
        if status != 0:
            with open(self.stderr_path, errors="replace") as f:
                said = [line for line in f if not line.startswith("[")]  # not Wayland's log
            self.fail(f"exit status {status}: {''.join(said)[-4000:]}")

    def main_window(self, display, proc):
        """The main window once mapped; a program that ended instead says why."""
        def mapped():
            if proc.poll() is not None:
                with open(self.stderr_path, errors="replace") as f:
                    self.fail(f"the program ended ({proc.returncode}) before its window showed: "
                              + f.read()[-4000:])
            return display.windows(name="^Pelorus$")
        return display.wait_for(mapped, "the main window")[0]

    def records(self):
        logs = os.path.join(self.app, "Logs")
        texts = []
        for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
            with open(os.path.join(logs, name), encoding="utf-8") as f:
                texts += [line for line in f.read().split("\r\n") if line]
        return texts

    def drive_from_the_panel(self, proc, panel, windows_drawn, main_window_shown):
        """What a user does with the panel alone; `windows_drawn` counts the program's windows."""
        panel.wait_item()
        title, text = panel.tooltip()
        self.assertNotIn("<", title + text)
        self.assertNotIn("&", title + text)

        # The first opening brings labels and tooltip up to date.
        self.assertEqual(panel.labels(), MENU)
        self.assertEqual(panel.tooltip(), ("Pelorus/18.5 > " + HOST + "\n", ""))

        # A right click: the panel draws the menu it read; the program draws nothing.
        drawn = windows_drawn()
        panel.context_menu(100, 5)
        panel.prop("Menu")  # a round trip after the call: it has been handled
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            self.assertEqual(windows_drawn(), drawn, "the program drew a window of its own")
            time.sleep(0.05)

        # Update from the panel: the request goes out and the run is logged.
        self.lab.route(e2e.PROVIDER[1], netlab.reply("good " + e2e.ONLINE_IP))
        normal = panel.icon()
        panel.click("Update")
        sni_panel.wait_for(lambda: self.lab.requests(e2e.PROVIDER[1]), "the update request")
        sni_panel.wait_for(lambda: any("good " + e2e.ONLINE_IP in r for r in self.records()),
                           "the run's record")
        # A failed run changes the picture the panel shows.
        # A failed run changes the picture the panel shows; its reply reaches the
        # tooltip as the text it is, markup and all.
        reply = "badauth <i>x</i> & y"
        self.lab.route(e2e.PROVIDER[1], netlab.reply(reply))
        panel.click("Force-Update")
        sni_panel.wait_for(lambda: any(reply in r for r in self.records()),
                           "the failed run's record")
        sni_panel.wait_for(lambda: panel.icon() != normal, "the error picture")
        self.assertEqual(panel.tooltip(),
                         ("Pelorus/18.5 > " + HOST + "\nStatus(Server): " + reply, ""))

        # Timer (its first run finds the address unchanged) and autostart switched from the panel; the labels follow.
        panel.click("Timer inaktiv")
        self.assertRegex(panel.labels()[7], r"^Timer aktiv \(\d\d:\d\d:\d\d\)$")
        # By its place: the time in the label moves on when the timer's first run ends.
        panel.click(7)
        self.assertEqual(panel.labels()[7], "Timer inaktiv")
        panel.click("Autostart inaktiv")
        self.assertEqual(panel.labels()[4], "Autostart aktiv")
        self.assertTrue(os.path.exists(
            os.path.join(self.root, ".config", "autostart")) and os.listdir(
            os.path.join(self.root, ".config", "autostart")))
        panel.click("Autostart aktiv")
        self.assertEqual(panel.labels()[4], "Autostart inaktiv")

        # A left click shows the main window.
        panel.activate(100, 5)
        main_window_shown()

        panel.click("Beenden")
        self.assert_ended_well(proc)


class OnX11(GuiRun):
    def test_panel_drives_the_program(self):
        display = x11.Display(tray=False)
        self.addCleanup(display.close)
        panel = self.panel()
        # Only this run checks for leaks: the menu it exports over dbusmenu is
        # where Qt left items behind.
        proc = self.start(dict(display.env, QT_QPA_PLATFORM="xcb"), "-c", "home", leak_check=True)
        self.drive_from_the_panel(
            proc, panel, lambda: len(display.windows(cls="^pelorus$")),
            lambda: display.wait_for(lambda: display.windows(name="^Pelorus$"),
                                     "the main window"))

    def test_a_late_status_notifier_panel_takes_the_icon(self):
        display = x11.Display(tray=False)
        self.addCleanup(display.close)
        proc = self.start(dict(display.env, QT_QPA_PLATFORM="xcb"))
        main = self.main_window(display, proc)
        # The panel takes the watcher's name first and registers its host later.
        panel = self.panel(host=False)
        panel.register_host()
        panel.wait_item()
        self.assertEqual(panel.labels(), ["Keine Konfiguration" if e == HOST + " (Log)" else e
                                          for e in MENU])
        display.close_box(main)
        display.wait_for(lambda: main not in display.windows(name="^Pelorus$"),
                         "the window to hide")
        self.assertIsNone(proc.poll(), "the close box ended the program")
        panel.activate()
        display.wait_for(lambda: main in display.windows(name="^Pelorus$"), "the window again")
        panel.click("Beenden")
        self.assert_ended_well(proc)

    def test_a_late_xembed_tray_takes_the_icon(self):
        display = x11.Display(tray=False)
        self.addCleanup(display.close)
        proc = self.start(dict(display.env, QT_QPA_PLATFORM="xcb"))
        main = self.main_window(display, proc)
        display.start_tray()
        display.tray_icon()
        display.close_box(main)
        display.wait_for(lambda: main not in display.windows(name="^Pelorus$"),
                         "the window to hide")
        self.assertIsNone(proc.poll(), "the close box ended the program")
        proc.terminate()
        proc.wait(timeout=60)

    def test_without_a_tray_the_close_box_ends_the_program(self):
        display = x11.Display(tray=False)
        self.addCleanup(display.close)
        proc = self.start(dict(display.env, QT_QPA_PLATFORM="xcb"))
        main = self.main_window(display, proc)
        display.close_box(main)
        self.assert_ended_well(proc)


class OnWayland(GuiRun):
    def test_panel_drives_the_program(self):
        compositor = wayland.Compositor()
        self.addCleanup(compositor.close)
        panel = self.panel()
        log = os.path.join(self.root, "wayland.log")
        proc = self.start(compositor.env, "-c", "home", log=log)

        def main_window_shown():
            # The window (and nothing else yet) became a toplevel surface.
            compositor.wait_for(lambda: compositor.surfaces(log)[0] >= 1, "the main window")

        self.drive_from_the_panel(proc, panel, lambda: compositor.surfaces(log), main_window_shown)

    def test_windows_open_from_the_panel(self):
        compositor = wayland.Compositor()
        self.addCleanup(compositor.close)
        panel = self.panel()
        log = os.path.join(self.root, "wayland.log")
        proc = self.start(compositor.env, log=log)
        # Without -c the main window shows at once; the information window is a second one.
        compositor.wait_for(lambda: compositor.surfaces(log)[0] == 1, "the main window")
        panel.click("Information")
        compositor.wait_for(lambda: compositor.surfaces(log)[0] == 2, "the information window")
        panel.click("Beenden")
        self.assert_ended_well(proc)


class UnreachableDisplay(GuiRun):
    def assert_one_line(self, env, names):
        env = dict(env, HOME=self.root, LANG="C.UTF-8", LANGUAGE="de")
        env.setdefault("XDG_RUNTIME_DIR", self.runtime_folder())
        proc = subprocess.run([os.path.join(self.app, "pelorus"), "-c", "home"], cwd=self.app,
                              env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        lines = proc.stderr.splitlines()
        self.assertEqual(len(lines), 1, proc.stderr)
        self.assertTrue(lines[0].startswith("pelorus: "), lines[0])
        self.assertIn(names, lines[0])

    def test_a_display_without_a_server(self):
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY",)}
        self.assert_one_line(dict(env, DISPLAY=":97", QT_QPA_PLATFORM="xcb"), ":97")

    def test_a_missing_wayland_socket(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        self.assert_one_line(dict(env, WAYLAND_DISPLAY="wayland-gone", QT_QPA_PLATFORM="wayland"),
                             "wayland-gone")


if __name__ == "__main__":
    unittest.main(verbosity=2)
