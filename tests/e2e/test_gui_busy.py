"""GUI mode while a run waits on the network: a provider that answers after
20 s, IP-echo services whose packets are all dropped (five probes, 15 s), and
a resolver that never answers.
Meanwhile the tray menu opens, the window reads over the accessibility bus,
the fields take typing without changing the running run, Ctrl+R and Ctrl+F
give runs after it, and Beenden ends the program at once, leaving no record.

Runs inside netlab/run.sh under Debian's python3 (python3-gi, python3-pyatspi),
on Xvfb with trayer and a private session bus that brings up the AT-SPI bus.
"""

import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
import sni_panel  # noqa: E402
import x11  # noqa: E402
from netlab import lab as netlab  # noqa: E402

HOST = "home.ddnss.de"
PROVIDER = e2e.PROVIDER[1]
DELAY = 20
# "Within a second", from the action; a sanitizer build is several times slower
# in everything it does, and the point is that nothing waits for the run.
PROMPT = 1.0 * float(os.environ.get("PELORUS_SLOWDOWN", "1"))


def sockets(*tables):
    """The fields of each socket of this namespace, from the kernel's tables."""
    for table in tables:
        with open(table) as f:
            for line in f.readlines()[1:]:
                yield line.split()


def syn_sent():
    """Whether a connection of this namespace waits for its SYN's answer."""
    return any(fields[3] == "02" for fields in sockets("/proc/net/tcp"))


def lookup_waiting():
    """Whether a name lookup of this namespace waits for the silent name server."""
    server = "0B00007F:0035"  # 127.0.0.11:53, as the kernel lists it
    return any(fields[2] == server for fields in sockets("/proc/net/udp", "/proc/net/tcp"))


class WaitingRun(e2e.GuiTestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        if not (e2e.BIN and e2e.MODULE and x11.available()):
            raise unittest.SkipTest("needs the binary, the module and X tools")
        try:
            import pyatspi  # noqa: F401
        except ImportError:
            raise unittest.SkipTest("needs python3-pyatspi")
        cls.lab = netlab.Lab()
        # One bus for the module: libatspi stays on the accessibility bus it
        # found first, through the session bus it was started on.
        cls.bus_root = tempfile.mkdtemp(prefix="pelorus-busy-bus.")
        cls.bus = sni_panel.SessionBus(cls.bus_root)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = cls.bus.address

    @classmethod
    def tearDownClass(cls):
        cls.bus.close()
        shutil.rmtree(cls.bus_root, True)

    def setUp(self):
        self.lab.reset()
        self.make_app("pelorus-busy.", work_folders=True, NAME="home", HOST=HOST,
                      UURL=e2e.TEMPLATE[1], USER="u", PASS="pw", SSL=1, TIMER=0)
        self.display = x11.Display()
        self.addCleanup(self.display.close)

    def start(self, show_window=True, language=None):
        env = dict(self.display.env, HOME=self.root, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8",
                   XDG_RUNTIME_DIR=self.runtime_folder(), DBUS_SESSION_BUS_ADDRESS=self.bus.address,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.update(language or {})
        self.stderr = open(os.path.join(self.root, "stderr"), "w")
        self.addCleanup(self.stderr.close)
        proc = self.launch(env, "-c", "home", stdout=subprocess.DEVNULL, stderr=self.stderr)
        if not show_window:
            return proc
        d = self.display
        self.icon = d.tray_icon()
        d.click(*self.icon, 1)
        self.main = d.wait_for(lambda: d.windows(name="^Pelorus$"), "the main window")[0]
        # Ready once the window is on the accessibility bus.
        sni_panel.wait_for(lambda: self.accessible_texts(), "the window over AT-SPI")
        return proc

    # -- probes --------------------------------------------------------------

    def accessible_texts(self):
        """Names and texts of the program's widgets, as a screen reader reads them."""
        import pyatspi

        def walk(node, out):
            try:
                out.append(node.queryText().getText(0, -1))
            except NotImplementedError:
                out.append(node.name)
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is not None:
                    walk(child, out)

        desktop = pyatspi.Registry.getDesktop(0)
        texts = []
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "pelorus":
                walk(app, texts)
        return texts

    def timed(self, action):
        started = time.monotonic()
        value = action()
        return value, time.monotonic() - started

    def menu_opens_at_once(self):
        d = self.display
        before = set(d.windows(cls="^pelorus$"))
        d.click(*self.icon, 3)
        _menu, took = self.timed(lambda: d.wait_for(
            lambda: set(d.windows(cls="^pelorus$")) - before, "the tray menu", timeout=30))
        self.assertLess(took, PROMPT, f"the tray menu took {took:.2f} s")
        return took

    def keys(self, *keys):
        self.display.xdotool("windowfocus", "--sync", str(self.main))
        self.display.xdotool("key", "--clearmodifiers", *keys)

    def records(self, name):
        # A run begun before midnight wrote into yesterday's log, which comes first.
        today = datetime.date.today()
        lines = []
        for day in (today - datetime.timedelta(days=1), today):
            try:
                with open(os.path.join(self.app, "Logs", f"{name}_{day:%Y%m%d}.txt"), "rb") as f:
                    lines += f.read().decode().split("\r\n")[:-1]
            except FileNotFoundError:
                pass
        return [(datetime.datetime.strptime(line[1:20], "%Y.%m.%d %H:%M:%S"), line[22:])
                for line in lines]

    def last_ip_file(self):
        try:
            with open(os.path.join(self.app, "IP", HOST + "_ip")) as f:
                return f.read()
        except FileNotFoundError:
            return None

    # -- the cases -------------------------------------------------------------

    def check_while_waiting(self):
        """Menu, AT-SPI and typing while a run waits; then Ctrl+R and Ctrl+F queue."""
        self.report["menu"] = self.menu_opens_at_once()
        self.keys("Escape")
        texts, took = self.timed(self.accessible_texts)
        self.assertLess(took, PROMPT, f"reading the window took {took:.2f} s")
        self.assertIn("home", texts)
        self.assertIn(HOST, texts)
        # The name field has the focus: the following runs are those of "home2",
        # the running one stays "home"'s.
        self.keys("End", "2")
        self.assertIn("home2", sni_panel.wait_for(
            lambda: "home2" in self.accessible_texts() and self.accessible_texts(),
            "the typed name", timeout=PROMPT))
        self.keys("ctrl+r")
        self.keys("ctrl+f")

    def quit_at_once(self, proc):
        d = self.display
        self.menu_opens_at_once()
        ip_before = self.last_ip_file()
        quit_at = time.monotonic()
        d.xdotool("key", "Up", "Return")  # up from no selection: "Beenden"
        proc.communicate(timeout=60)
        took = time.monotonic() - quit_at
        self.stderr.flush()
        with open(self.stderr.name, errors="replace") as f:
            said = f.read()
        # A sanitizer's report goes to the program's stderr: shown here, as the
        # folder that keeps it is gone once the test ends.
        self.assertEqual(proc.returncode, 0, said[-20000:])
        self.assertLess(took, 5 * PROMPT, f"Beenden took {took:.2f} s")
        self.assertEqual(self.last_ip_file(), ip_before)
        return took

    def test_under_c_a_screen_reader_reads_english(self):
        proc = self.start(language={"LANG": "C", "LANGUAGE": ""})
        texts = sni_panel.wait_for(
            lambda: (lambda t: any("home.cfg loaded" in x for x in t) and t)(
                self.accessible_texts()), "the loaded status over AT-SPI")
        self.assertIn("Hostname", texts)
        german = re.compile(r"[äöüÄÖÜß]|\b(Konfiguration|geladen|Starte|Editiere|Anbieter|Beliebiger|"
                            r"Dein|Beenden)\b")
        self.assertEqual([t for t in texts if german.search(t)], [], texts)
        self.quit_at_once(proc)

    def test_a_provider_that_answers_after_20_s(self):
        self.report = {}
        self.lab.route(e2e.SERVICE[0], netlab.reply(e2e.ONLINE_IP))
        self.lab.route(PROVIDER, netlab.delay(DELAY, netlab.reply("good " + e2e.ONLINE_IP)))
        proc = self.start()
        self.keys("ctrl+r")
        self.lab.wait_for_events(PROVIDER, "request", 1, timeout=60)
        self.check_while_waiting()

        # The Update of "home2" after the first run finds the address that run
        # stored and sends nothing (beside it, it would have sent); the
        # Force-Update after it sends; Beenden while it waits.
        requests = self.lab.wait_for_events(PROVIDER, "request", 2, timeout=2 * DELAY + 30)
        self.assertEqual(len(requests), 2, requests)
        self.assertGreaterEqual(requests[1]["t"] - requests[0]["t"], DELAY - 0.5)
        self.report["quit"] = self.quit_at_once(proc)
        self.assertEqual(len(self.lab.requests(PROVIDER)), 2)

        home = self.records("home")
        self.assertEqual(len(home), 1, home)
        self.assertIn("| cfg: home            |", home[0][1])
        self.assertTrue(home[0][1].endswith("Status(Server): good " + e2e.ONLINE_IP), home)
        # "nochg" is not logged at the default level, and the cancelled run left nothing.
        self.assertEqual(self.records("home2"), [])
        print(f"\n{self._testMethodName}: menu {self.report['menu']:.3f} s, "
              f"Beenden {self.report['quit']:.3f} s", file=sys.stderr)

    def test_every_echo_service_dropped(self):
        self.report = {}
        self.lab.drop(*e2e.SERVICE)
        with open(os.path.join(self.app, "IP", HOST + "_ip"), "w") as f:
            f.write(e2e.OLD_IP)
        proc = self.start()
        self.keys("ctrl+r")
        sni_panel.wait_for(syn_sent, "a probe waiting")
        self.check_while_waiting()

        # The first run, then the Update of "home2", each after the one before.
        sni_panel.wait_for(lambda: len(self.records("home2")) == 1, "the second run's record",
                           timeout=120)
        home, home2 = self.records("home"), self.records("home2")
        self.assertEqual(len(home), 1, home)
        offline = "Status(Client): Keine Internetverbindung!"
        self.assertTrue(home[0][1].endswith(offline), home)
        self.assertTrue(home2[0][1].endswith(offline), home2)
        self.assertGreaterEqual((home2[0][0] - home[0][0]).total_seconds(), 14)
        # The Force-Update waits on its probes: Beenden neither logs it nor
        # clears the last address. The offline runs cleared it, and so did the
        # Force-Update's start, which comes before its first probe: put back then.
        sni_panel.wait_for(syn_sent, "the last run's probe")
        with open(os.path.join(self.app, "IP", HOST + "_ip"), "w") as f:
            f.write(e2e.OLD_IP)
        self.report["quit"] = self.quit_at_once(proc)
        self.assertEqual(len(self.records("home2")), 1)
        self.assertEqual(self.last_ip_file(), e2e.OLD_IP)
        print(f"\n{self._testMethodName}: menu {self.report['menu']:.3f} s, "
              f"Beenden {self.report['quit']:.3f} s", file=sys.stderr)

    def quit_while_looking_up(self, *names):
        """A dead uplink: the resolver never answers, and Beenden does not wait for it."""
        self.lab.swallow_dns(*names)
        with open(os.path.join(self.app, "IP", HOST + "_ip"), "w") as f:
            f.write(e2e.OLD_IP)
        proc = self.start()
        self.keys("ctrl+r")
        sni_panel.wait_for(lookup_waiting, "a lookup waiting")
        took = self.quit_at_once(proc)
        self.assertEqual(self.records("home"), [])
        self.assertEqual(self.last_ip_file(), e2e.OLD_IP)
        print(f"\n{self._testMethodName}: Beenden {took:.3f} s", file=sys.stderr)

    def test_every_name_lookup_swallowed(self):
        self.quit_while_looking_up(*e2e.SERVICE)  # the probes' own lookups

    def test_the_providers_name_lookup_swallowed(self):
        self.lab.route(e2e.SERVICE[0], netlab.reply(e2e.ONLINE_IP))
        self.quit_while_looking_up(PROVIDER)  # libcurl's lookup

    def test_a_status_notifier_panel_while_a_run_waits(self):
        """The menu a panel reads over D-Bus, and Beenden clicked there."""
        self.lab.route(e2e.SERVICE[0], netlab.reply(e2e.ONLINE_IP))
        self.lab.route(PROVIDER, netlab.delay(DELAY, netlab.reply("good " + e2e.ONLINE_IP)))
        panel = sni_panel.Panel(self.bus.address)
        self.addCleanup(panel.close)
        proc = self.start(show_window=False)
        panel.wait_item()
        panel.click("Update")
        self.lab.wait_for_events(PROVIDER, "request", 1, timeout=60)
        labels, took = self.timed(panel.labels)  # AboutToShow and GetLayout
        self.assertLess(took, PROMPT, f"the panel's menu calls took {took:.2f} s")
        self.assertEqual(labels[-1], "Beenden")
        quit_at = time.monotonic()
        panel.click("Beenden")
        proc.communicate(timeout=60)
        quit_took = time.monotonic() - quit_at
        self.assertEqual(proc.returncode, 0)
        self.assertLess(quit_took, 5 * PROMPT, f"Beenden took {quit_took:.2f} s")
        self.assertEqual(self.records("home"), [])
        self.assertIsNone(self.last_ip_file())
        print(f"\n{self._testMethodName}: menu {took:.3f} s, Beenden {quit_took:.3f} s",
              file=sys.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
