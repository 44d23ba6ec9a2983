"""The proof after an update in GUI mode, against two real BIND 9 servers of
dyn.example (bind_servers.py): the lab's resolver points at ns1, so that the
program finds the zone's NS set as it would at home. The runs are started
from a stand-in StatusNotifierItem panel on a private session bus, beside a
stand-in notification server; the panel reads the tooltip and the picture.

Runs inside netlab/run.sh under Debian's python3 (python3-gi).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bind_servers as bind  # noqa: E402
import e2e_support as e2e  # noqa: E402
import notice_server  # noqa: E402
import sni_panel  # noqa: E402
import x11  # noqa: E402
from netlab import lab as netlab  # noqa: E402

HOST = "home." + bind.ZONE
GOOD = "good " + e2e.ONLINE_IP
CONFIRMED = re.compile(r"^Status\(DNS\): bestätigt nach (\d+) s$")


def provider_changes(address, delay=0):
    """What the provider's back end does with the update: the record changes at
    both servers, `delay` seconds from now."""
    return [bind.nsupdate(server, HOST, address, delay=delay) for server in (bind.NS1, bind.NS2)]


@unittest.skipUnless(e2e.BIN and e2e.MODULE and x11.available() and os.path.exists(bind.NAMED),
                     "needs the binary, the module, X tools and named")
class Proof(e2e.GuiTestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.lab = netlab.Lab()

    def setUp(self):
        self.lab.reset()
        self.lab.route(e2e.SERVICE[0], netlab.reply(e2e.ONLINE_IP))
        self.lab.route(e2e.PROVIDER[1], netlab.reply(GOOD))
        self.servers = bind.BindServers().start()
        self.addCleanup(self.servers.close)
        before = bind.point_resolver(bind.NS1)
        self.addCleanup(bind.restore_resolver, before)
        self.make_app("pelorus-proof.", work_folders=True, NAME="home", HOST=HOST,
                      UURL=e2e.TEMPLATE[1], USER="u", PASS="pw", SSL=0, TIMER=0)

    def start(self):
        display = x11.Display()
        self.addCleanup(display.close)
        folder = tempfile.mkdtemp(prefix="bus.")
        self.addCleanup(shutil.rmtree, folder, True)
        bus = sni_panel.SessionBus(folder)
        self.addCleanup(bus.close)
        self.notices = notice_server.NoticeServer(bus.address)
        self.addCleanup(self.notices.close)
        self.panel = sni_panel.Panel(bus.address)
        self.addCleanup(self.panel.close)
        env = dict(display.env, HOME=self.root, DBUS_SESSION_BUS_ADDRESS=bus.address,
                   LANG="C.UTF-8", QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=self.runtime_folder())
        self.stderr = open(os.path.join(self.root, "stderr"), "w")
        self.addCleanup(self.stderr.close)
        proc = self.launch(env, "-c", "home", stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.panel.wait_item()
        self.normal = self.panel.icon()
        return proc

    def status(self):
        """The tooltip's status part: what the status bar says after its clock time
        ("" before the configuration is shown)."""
        title, _text = self.panel.tooltip()
        head = e2e.USER_AGENT + " > " + HOST + "\n"
        return title[len(head):] if title.startswith(head) else ""

    def records(self):
        logs = os.path.join(self.app, "Logs")
        texts = []
        for name in sorted(os.listdir(logs)):
            with open(os.path.join(logs, name), encoding="utf-8") as f:
                texts += [line[22:] for line in f.read().splitlines() if line]
        return texts

    def dns_records(self):
        return [r for r in self.records() if "Status(DNS): " in r]

    def write_files(self, state, reply_age):
        """The last-IP file and a proof memo as an earlier run would have left them."""
        ip = os.path.join(self.app, "IP", HOST)
        with open(ip + "_ip", "w") as f:
            f.write(e2e.ONLINE_IP)
        with open(ip + "_dns", "w") as f:
            f.write(f"ipv4={e2e.ONLINE_IP}\nipv6=\nreply={int(time.time()) - reply_age}\n"
                    f"state={state}\nnotice=0\n")

    def quit(self, proc):
        self.panel.click("Beenden")
        self.assertEqual(proc.wait(timeout=60), 0)

    def test_an_update_the_provider_publishes_late_is_confirmed(self):
        proc = self.start()
        self.panel.click("Update")
        x11.wait_for(lambda: self.lab.requests(e2e.PROVIDER[1]), "the update request")
        changes = provider_changes(e2e.ONLINE_IP, delay=2)
        confirmed = x11.wait_for(lambda: CONFIRMED.match(self.status()), "the confirmation")
        for change in changes:
            change.join()
            self.assertIsNone(change.error)
        # Counted from the reply: the record changed 2 s after the request.
        self.assertGreaterEqual(int(confirmed.group(1)), 2)
        self.assertEqual(self.panel.icon(), self.normal)
        self.assertEqual(self.dns_records(), [
            "Modus: GUI   | cfg: home            | Host: " + e2e.pad(HOST, 20) + " | "
            + e2e.head(e2e.ONLINE_IP, e2e.ONLINE_IP) + confirmed.group(0)])
        self.assertEqual(self.notices.received(), [])
        self.quit(proc)

    def test_a_proof_that_failed_gives_one_notice_and_a_later_confirmation_clears_it(self):
        # The run before replied 16 minutes ago; the record still holds the old address.
        self.write_files("pending", 16 * 60)
        proc = self.start()
        self.panel.click("Update")
        x11.wait_for(lambda: self.panel.icon() != self.normal, "the error picture")
        self.assertEqual(self.lab.requests(e2e.PROVIDER[1]), [])  # unchanged: nothing sent
        status = self.status()
        self.assertTrue(status.startswith("Status(DNS): nicht bestätigt; "), status)
        # What each server still answers.
        for ns, address in (("ns1", bind.NS1), ("ns2", bind.NS2)):
            self.assertIn(f"{ns}.{bind.ZONE} ({address}): A 192.0.2.1", status)
        (notice,) = x11.wait_for(self.notices.received, "the notice")
        self.assertEqual(notice["summary"], "Update nicht bestätigt: " + HOST)
        self.assertEqual(notice["body"], status)

        # Asked once more by the next run, still not published: nothing new to
        # tell. The proof writes its memo when it ends, the same text anew.
        memo = os.path.join(self.app, "IP", HOST + "_dns")
        written = os.stat(memo).st_mtime_ns
        self.panel.click("Update")
        x11.wait_for(lambda: os.stat(memo).st_mtime_ns != written, "the second proof's end")

        # The provider publishes; the next run's proof confirms and clears the picture.
        for change in provider_changes(e2e.ONLINE_IP):
            self.assertIsNone(change)
        self.panel.click("Update")
        confirmed = x11.wait_for(lambda: CONFIRMED.match(self.status()), "the confirmation")
        self.assertGreaterEqual(int(confirmed.group(1)), 16 * 60)
        x11.wait_for(lambda: self.panel.icon() == self.normal, "the normal picture")
        # The failure's notice goes with it, quietly. The server gets the
        # program's calls in order: a second notice would be here already.
        x11.wait_for(lambda: self.notices.closed == [notice["id"]], "the notice withdrawn")
        self.assertEqual(len(self.notices.received()), 1)
        failed, later = [r[r.index("Status(DNS): "):] for r in self.dns_records()]
        self.assertEqual(failed, status)
        self.assertEqual(later, confirmed.group(0))
        # A proof only reports: no run sent anything.
        self.assertEqual(self.lab.requests(e2e.PROVIDER[1]), [])
        self.quit(proc)


if __name__ == "__main__":
    unittest.main(verbosity=2)
