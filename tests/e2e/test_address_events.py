"""Runs started by the kernel's word of an address change, in GUI mode with the
timer on and in watch mode (-b -w), in the home network of the IPv6 tests: a
new address reaches the provider within seconds, a burst of changes makes one
run, and a new temporary (privacy) address none. Watch mode also ends at once,
with status 0 and no half-written record, on SIGTERM or SIGINT."""

import os
import signal
import subprocess
import time
import unittest

from e2e_support import (BIN, DEFAULT_TEMPLATE, MODULE, ONLINE_IP, PROVIDER, SERVICE, SLOWDOWN,
                         TEMPLATE, GuiTestCase, netlab, query_of, without_proofs,
                         write_cfg)
from netlab import router as home

HOST = "home.dyn.netlab.test"
TEMPLATE6 = DEFAULT_TEMPLATE + "&myipv6=<I6>"
# Hand-set addresses are permanent, and the program prefers them to SLAAC ones.
NEW_PREFIX = "2a01:4f8:10:{}::"
PROMPT = 5 * SLOWDOWN  # from the change to the provider's request

ROUTER = None


def setUpModule():
    global ROUTER
    if "PELORUS_BIN" not in os.environ:
        return
    ROUTER = home.HomeRouter()
    ROUTER.start()


def tearDownModule():
    if ROUTER is not None:
        ROUTER.stop()


def ip_batch(commands):
    """Several changes in one process, so that they follow within milliseconds."""
    subprocess.run(["ip", "-6", "-batch", "-"], input="\n".join(commands) + "\n", text=True,
                   check=True, capture_output=True)


class Watching:
    """The scenarios; a subclass starts the program in its mode (`launch_mode`)."""

    maxDiff = None
    prefixes = iter(range(0x30, 0x100))  # a fresh prefix for every change a test makes

    def setUp(self):
        self.router = ROUTER
        self.router.wait_ready()
        self.lab = netlab.Lab()
        self.lab.reset()
        self.lab.route(SERVICE[0], netlab.reply(ONLINE_IP))
        self.lab.route("localhost", netlab.reply("good"))
        self.make_app("pelorus-events.", work_folders=True, NAME="home", HOST=HOST, UURL=TEMPLATE6,
                      USER="u", PASS="p", TIMER=1)
        self.added = []
        self.addCleanup(lambda: ip_batch([f"addr del {a}/64 dev {home.MACHINE_IF}"
                                          for a in self.added]) if self.added else None)

    def new_addresses(self, count=1):
        prefix = NEW_PREFIX.format(format(next(self.prefixes), "x"))
        return [prefix + format(i, "x") for i in range(count, 0, -1)]

    def add(self, *addresses):
        ip_batch([f"addr add {a}/64 dev {home.MACHINE_IF} nodad" for a in addresses])
        self.added += addresses

    @staticmethod
    def set_sysctl(name, value):
        with open(f"/proc/sys/net/ipv6/conf/{home.MACHINE_IF}/{name}", "w") as f:
            f.write(str(value))

    def records(self):
        logs = os.path.join(self.app, "Logs")
        count = 0
        for name in os.listdir(logs):
            with open(os.path.join(logs, name), "rb") as f:
                # The runs' records: the proof after an update writes one of its own.
                count += without_proofs(f.read()).count(b"\r\n")
        return count

    def forget_addresses(self):
        for name in os.listdir(os.path.join(self.app, "IP")):
            os.remove(os.path.join(self.app, "IP", name))

    def published(self, timeout):
        """The addresses the provider got, once one more arrives or `timeout` passes."""
        before = len(self.lab.requests("localhost"))
        found = self.lab.wait_for_events("localhost", "request", before + 1, timeout)
        return [dict(query_of(r))["myipv6"] for r in found]

    def start(self):
        """The program, once its first run (at start) has sent the stable address."""
        self.lab.clear_log()
        self.forget_addresses()
        self.base = self.records()
        self.proc = self.launch_mode()
        first = self.lab.wait_for_events("localhost", "request", 1, 60 * SLOWDOWN)
        self.assertEqual([dict(query_of(r))["myipv6"] for r in first],
                         [self.router.stable_address()])
        self.wait_records(1)
        self.lab.clear_log()

    def wait_records(self, count):
        """Until the records since the start are `count`, and checks there are no more."""
        deadline = time.monotonic() + 10 * SLOWDOWN
        while self.records() - self.base < count and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(self.records() - self.base, count)

    def test_a_prefix_change_reaches_the_provider_within_seconds(self):
        self.start()
        # The router's next advertisement would bring the removed address back,
        # a change of its own a few seconds later; the machine stops taking
        # prefixes from it meanwhile (the default route stays).
        self.set_sysctl("accept_ra_pinfo", 0)
        self.addCleanup(self.set_sysctl, "accept_ra_pinfo", 1)
        new = self.new_addresses()[0]
        stable = self.router.stable_address()
        changed = time.time()
        self.add(new)
        self.router.remove(stable + "/64")
        found = self.lab.wait_for_events("localhost", "request", 1, 30 * SLOWDOWN)
        self.assertEqual([dict(query_of(r))["myipv6"] for r in found], [new])
        latency = found[0]["t"] - changed
        print(f"\n{type(self).__name__}: prefix change to request {latency:.2f} s")
        self.assertLess(latency, PROMPT)

    def test_a_burst_of_changes_makes_one_run_after_it(self):
        self.start()
        # Each added address is lower than the one before, so the run sends
        # the last one only if it started after the whole burst.
        burst = self.new_addresses(10)
        # Spread over most of a second, so that a run started by the first
        # change would be under way before the last one.
        for address in burst:
            self.add(address)
            time.sleep(0.09)
        changed = time.time()
        found = self.lab.wait_for_events("localhost", "request", 1, 30 * SLOWDOWN)
        self.assertEqual([dict(query_of(r))["myipv6"] for r in found], [burst[-1]])
        self.assertLess(found[0]["t"] - changed, PROMPT + 1)
        self.wait_records(2)

    def test_a_stream_of_changes_puts_the_run_off_ten_seconds_at_most(self):
        self.start()
        # A change every 0.75 s, never quiet for the two seconds a burst waits
        # for, and going on well past the ten seconds a run may wait.
        stream = self.new_addresses(24)
        first = time.time()
        for address in stream:
            self.add(address)
            time.sleep(0.75)
        ended = time.time()
        found = self.lab.requests("localhost")
        self.assertTrue(found, "no run during the stream")
        self.assertIn(dict(query_of(found[0]))["myipv6"], stream)
        self.assertLess(found[0]["t"] - first, 10 + PROMPT)
        self.assertLess(found[0]["t"], ended)

    def test_a_new_temporary_address_starts_no_run(self):
        self.start()
        old = self.router.temporary_address()
        self.router.remove(old + "/64")
        # The kernel makes a new one at the router's next advertisement.
        deadline = time.monotonic() + 30
        while self.router.temporary_address() in (None, old):
            self.assertLess(time.monotonic(), deadline, "no new temporary address")
            time.sleep(0.05)
        # Had that started a run, the next change would wait out the spacing
        # between two runs of the network (a minute), not a few seconds.
        new = self.new_addresses()[0]
        changed = time.time()
        self.add(new)
        found = self.lab.wait_for_events("localhost", "request", 1, 30 * SLOWDOWN)
        self.assertEqual([dict(query_of(r))["myipv6"] for r in found], [new])
        self.assertLess(found[0]["t"] - changed, PROMPT + 1)
        self.wait_records(2)


@unittest.skipUnless(BIN and MODULE, "needs the binary and the GUI module")
class GuiWithTimer(Watching, GuiTestCase):
    def launch_mode(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.root,
               "QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": self.runtime_folder(),
               "LANG": "C.UTF-8"}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        errors = os.path.join(self.root, "stderr.txt")
        with open(errors, "wb") as err:
            proc = self.launch(env, "-c", "home", stdout=subprocess.DEVNULL, stderr=err)
        self.addCleanup(self.assert_no_sanitizer_report, errors)
        return proc

    def assert_no_sanitizer_report(self, errors):
        with open(errors, "rb") as f:
            text = f.read()
        self.assertNotIn(b"Sanitizer", text, text[-3000:])


@unittest.skipUnless(BIN, "needs the binary")
class WatchMode(Watching, GuiTestCase):
    def launch_mode(self, *options):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.root,
               "LANG": "C.UTF-8"}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        return self.launch(env, "-b", "-w", "-c", "home", *options, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)

    def stop(self, signum):
        sent = time.monotonic()
        self.proc.send_signal(signum)
        out, err = self.proc.communicate(timeout=30)
        return time.monotonic() - sent, err

    def test_a_stop_signal_ends_it_at_once_with_status_0(self):
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signum.name):
                self.start()
                elapsed, err = self.stop(signum)
                self.assertEqual(self.proc.returncode, 0, err)
                self.assertLess(elapsed, 1.0 * SLOWDOWN)
                self.assertEqual(self.records() - self.base, 1)
                self.assertEqual(err, b"")

    def test_without_a_change_it_runs_every_interval(self):
        self.forget_addresses()
        self.base = self.records()
        # -loglevel 2: the unchanged runs of the safety net are logged too.
        self.proc = self.launch_mode("-interval", "1", "-loglevel", "2")
        self.wait_records(1)
        started = time.monotonic()
        deadline = started + 90 * SLOWDOWN
        while self.records() - self.base < 2 and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(self.records() - self.base, 2)
        self.assertGreater(time.monotonic() - started, 50)

    def test_a_stop_during_a_stalled_update_leaves_no_record(self):
        # The provider takes the request and never answers: the run waits on it.
        host = "home.ddnss.de"
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signum.name):
                self.lab.reset()
                self.lab.route(SERVICE[0], netlab.reply(ONLINE_IP))
                self.lab.route(PROVIDER[2], netlab.stall())
                self.forget_addresses()
                write_cfg(self.app, "home", NAME="home", HOST=host, UURL=TEMPLATE[2], USER="u",
                          PASS="p", SSL=1)
                self.proc = self.launch_mode()
                self.lab.wait_for_events(PROVIDER[2], "request", 1, 30 * SLOWDOWN)
                self.assertEqual(len(self.lab.requests(PROVIDER[2])), 1)
                elapsed, err = self.stop(signum)
                self.assertEqual(self.proc.returncode, 0, err)
                self.assertLess(elapsed, 1.0 * SLOWDOWN)
                self.assertEqual(self.records(), 0)
                self.assertEqual(os.listdir(os.path.join(self.app, "IP")), [])
                self.assertEqual(err, b"")


if __name__ == "__main__":
    unittest.main(verbosity=2)
