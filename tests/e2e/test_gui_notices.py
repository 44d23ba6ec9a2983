"""Desktop notices when updating fails and when it works again: a stand-in
notification server and a stand-in StatusNotifierItem panel share a private
session bus; the runs are started from the panel's menu while the main window
stays hidden, and the fake provider's reply is switched between them. Without
a notification server, the notice is the balloon of an XEmbed tray.

Runs inside netlab/run.sh under Debian's python3 (python3-gi).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
import notice_server  # noqa: E402
import sni_panel  # noqa: E402
import x11  # noqa: E402
from netlab import lab as netlab  # noqa: E402

HOST = "home.ddnss.de"
GOOD = "good " + e2e.ONLINE_IP
# Markup in a reply must reach the notice as the text it is.
REFUSED = "badauth <i>x</i> & y"


@unittest.skipUnless(e2e.BIN and e2e.MODULE and x11.available(),
                     "needs the binary, the module and X tools")
class Notices(e2e.GuiTestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.lab = netlab.Lab()

    def setUp(self):
        self.lab.reset()
        self.lab.route(e2e.SERVICE[0], netlab.reply(e2e.ONLINE_IP))

    def start(self, display, bus, timer=0, language=None, **cfg):
        self.make_app("pelorus-notices.", NAME="home", HOST=HOST, UURL=e2e.TEMPLATE[1], USER="u",
                      PASS="pw", SSL=1, TIMER=timer, **cfg)
        env = dict(display.env, HOME=self.root, DBUS_SESSION_BUS_ADDRESS=bus.address,
                   LANG="C.UTF-8", QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=self.runtime_folder())
        if language is not None:
            env.update(language)
        self.stderr = open(os.path.join(self.root, "stderr"), "w")
        self.addCleanup(self.stderr.close)
        return self.launch(env, "-c", "home", stdout=subprocess.DEVNULL, stderr=self.stderr)

    def desktop(self, server=True, xembed=False):
        """An X display, a private bus with a panel (or an XEmbed tray) and a notification server."""
        display = x11.Display(tray=xembed)
        self.addCleanup(display.close)
        folder = tempfile.mkdtemp(prefix="bus.")
        self.addCleanup(shutil.rmtree, folder, True)
        bus = sni_panel.SessionBus(folder)
        self.addCleanup(bus.close)
        notices = None
        if server:
            notices = notice_server.NoticeServer(bus.address)
            self.addCleanup(notices.close)
        panel = None
        if not xembed:
            panel = sni_panel.Panel(bus.address)
            self.addCleanup(panel.close)
        return display, bus, notices, panel

    def records(self):
        """The runs' records; the proof after an update writes its own when it ends."""
        logs = os.path.join(self.app, "Logs")
        count = 0
        for name in os.listdir(logs) if os.path.isdir(logs) else []:
            with open(os.path.join(logs, name), "rb") as f:
                count += e2e.without_proofs(f.read()).count(b"\r\n")
        return count

    def force_update(self, panel, reply, label="Force-Update"):
        """A forced run from the panel with this reply; returns once it is logged."""
        self.lab.route(e2e.PROVIDER[1], netlab.reply(reply))
        before = self.records()
        panel.click(label)
        x11.wait_for(lambda: self.records() == before + 1, "the run's record")

    def test_an_outage_gives_one_notice_and_its_end_replaces_it(self):
        display, bus, server, panel = self.desktop()
        proc = self.start(display, bus)
        panel.wait_item()
        self.force_update(panel, GOOD)
        for _ in range(5):
            self.force_update(panel, REFUSED)
        self.force_update(panel, GOOD)
        got = x11.wait_for(lambda: len(server.received()) >= 2 and server.received(),
                           "two notices")
        # The server gets a program's calls in order: any notice of the runs
        # before the last would be here already.
        self.assertEqual(len(got), 2, got)
        failure, recovery = got
        for notice in got:
            self.assertEqual((notice["app"], notice["icon"], notice["hints"].get("desktop-entry")),
                             ("Pelorus", "pelorus", "pelorus"))
        self.assertEqual(failure["replaces"], 0)
        self.assertEqual(failure["summary"], "Update fehlgeschlagen: " + HOST)
        self.assertEqual(failure["body"],
                         "Status(Server): badauth &lt;i&gt;x&lt;/i&gt; &amp; y")
        self.assertEqual(recovery["replaces"], failure["id"])
        self.assertEqual(recovery["summary"], "Update wieder erfolgreich: " + HOST)
        self.assertEqual(recovery["body"], "Status(Server): " + GOOD)
        self.assertEqual(server.closed, [])
        panel.click("Beenden")
        self.assertEqual(proc.wait(timeout=60), 0)

    def test_english_outside_german_locales_and_the_same_record_in_each(self):
        records = {}
        for name, language, labels, failed in (
                ("en", {"LANG": "en_US.UTF-8", "LANGUAGE": ""},
                 ("Quit", "Force update", "Notices on"), "Update failed: "),
                ("C", {"LANG": "C", "LANGUAGE": ""},
                 ("Quit", "Force update", "Notices on"), "Update failed: "),
                ("de", {"LANG": "de_DE.UTF-8", "LANGUAGE": ""},
                 ("Beenden", "Force-Update", "Hinweise aktiv"), "Update fehlgeschlagen: ")):
            with self.subTest(locale=name):
                display, bus, server, panel = self.desktop()
                proc = self.start(display, bus, language=language)
                panel.wait_item()
                for label in labels:
                    self.assertIn(label, panel.labels())
                self.force_update(panel, REFUSED, labels[1])
                got = x11.wait_for(server.received, "the notice")
                self.assertEqual([n["summary"] for n in got], [failed + HOST])
                # The provider's reply is shown as it came, in every language.
                self.assertEqual(got[0]["body"],
                                 "Status(Server): badauth &lt;i&gt;x&lt;/i&gt; &amp; y")
                panel.click(labels[0])
                self.assertEqual(proc.wait(timeout=60), 0)
                logs = os.path.join(self.app, "Logs")
                (log,) = os.listdir(logs)
                with open(os.path.join(logs, log), "rb") as f:
                    # Past its time stamp, the record is the same in every language.
                    records[name] = [line[20:] for line in f.read().split(b"\r\n") if line]
        self.assertEqual(records["en"], records["de"])
        self.assertEqual(records["C"], records["de"])

    def test_switched_off_in_the_file_none_until_switched_on_in_the_tray(self):
        display, bus, server, panel = self.desktop()
        proc = self.start(display, bus, NOTICES=0)
        panel.wait_item()
        self.assertIn("Hinweise inaktiv", panel.labels())
        self.force_update(panel, GOOD)
        self.force_update(panel, REFUSED)
        self.force_update(panel, GOOD)
        panel.click("Hinweise inaktiv")
        self.assertIn("Hinweise aktiv", panel.labels())
        self.force_update(panel, REFUSED)
        got = x11.wait_for(server.received, "the notice")
        # In order: a notice of a run while switched off would have come first.
        self.assertEqual([n["summary"] for n in got], ["Update fehlgeschlagen: " + HOST])
        panel.click("Beenden")
        self.assertEqual(proc.wait(timeout=60), 0)

    def test_without_a_notification_server_the_xembed_tray_shows_one_balloon(self):
        display, bus, _server, _panel = self.desktop(server=False, xembed=True)
        self.lab.route(e2e.PROVIDER[1], netlab.reply(REFUSED))
        # The timer's first run starts as the configuration loads, and fails.
        proc = self.start(display, bus, timer=1)
        x11.wait_for(lambda: self.records() == 1, "the run's record")

        # Qt draws the balloon as a tooltip window of the program's own (no
        # pointer rests on the icon to bring its tooltip).
        def balloons():
            found = []
            for w in display.windows(cls="^pelorus$"):
                kind = subprocess.run(["xprop", "-id", str(w), "_NET_WM_WINDOW_TYPE"],
                                      env=display.env, capture_output=True, text=True).stdout
                if "_NET_WM_WINDOW_TYPE_TOOLTIP" in kind:
                    found.append(w)
            return found
        shown = x11.wait_for(balloons, "the balloon")
        self.assertEqual(len(shown), 1, shown)
        self.assertEqual(display.windows(name="^Pelorus$"), [])
        self.assertIsNone(proc.poll())
        proc.terminate()
        proc.wait(timeout=60)


if __name__ == "__main__":
    unittest.main(verbosity=2)
