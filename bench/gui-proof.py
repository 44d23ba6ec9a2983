#!/usr/bin/env python3
"""Times, in GUI mode, the way from an address change to "Status(DNS): bestätigt"
in the tray's tooltip (the status bar gets the same text at the same moment),
against the two real BIND servers of tests/e2e/bind_servers.py, and prints each
time and the median for a provider that publishes at once and one that
publishes 5 s after the update request.

The change: the IP-echo service answers a new address and an address is added
to the lab's loopback link, which the program's address watch reports; the
run follows once the events have been quiet for RunPacing's 2 s. "At once" is
a record changed before the run asks (no provider publishes faster); "5 s" is
an nsupdate 5 s after the request reached the fake provider.

    PELORUS_BIN=build-release/pelorus PELORUS_GUI_MODULE=build-release/pelorus-gui.so \\
      tests/e2e/netlab/run.sh /usr/bin/python3 bench/gui-proof.py      (N=5 of each)
"""

import os
import re
import statistics
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import bind_servers as bind  # noqa: E402
import e2e_support as e2e  # noqa: E402
import test_gui_proof  # noqa: E402
import x11  # noqa: E402
from netlab import lab as netlab  # noqa: E402

HOST = test_gui_proof.HOST
CONFIRMED = test_gui_proof.CONFIRMED
RUNS = int(os.environ.get("N", "5"))
results = {}


class Measure(test_gui_proof.Proof):
    def setUp(self):
        super().setUp()
        self.results = results

    def one(self, index, delay):
        """One change with the provider's `delay`: the seconds from the change, and
        from the update request, to the confirmation shown."""
        old, new = f"198.51.100.{10 + 2 * index}", f"198.51.100.{11 + 2 * index}"
        self.make_app(f"pelorus-measure-{index}.", work_folders=True, NAME="home", HOST=HOST,
                      UURL=e2e.TEMPLATE[1], USER="u", PASS="pw", SSL=0, TIMER=1)
        with open(os.path.join(self.app, "IP", HOST + "_ip"), "w") as f:
            f.write(old)
        for server in (bind.NS1, bind.NS2):
            bind.nsupdate(server, HOST, old)
        # Not lab.reset(): it would point the resolver away from ns1.
        self.lab.route(e2e.SERVICE[0], netlab.reply(old))
        self.lab.route(e2e.PROVIDER[1], netlab.reply("good"))
        proc = self.start()
        # The timer's first run finds the address unchanged.
        x11.wait_for(lambda: "nochg" in self.status(), "the first run")

        if delay == 0:
            for server in (bind.NS1, bind.NS2):
                bind.nsupdate(server, HOST, new)
        self.lab.route(e2e.SERVICE[0], netlab.reply(new))
        asked = len(self.lab.requests(e2e.PROVIDER[1]))
        link = f"10.77.{index}.1/32"
        changed = time.monotonic()
        subprocess.run(["ip", "addr", "add", link, "dev", "lo"], check=True)
        self.addCleanup(subprocess.run, ["ip", "addr", "del", link, "dev", "lo"])
        if delay:
            x11.wait_for(lambda: len(self.lab.requests(e2e.PROVIDER[1])) > asked,
                         "the update request", timeout=60)
            for server in (bind.NS1, bind.NS2):
                bind.nsupdate(server, HOST, new, delay=delay)
        try:
            shown = x11.wait_for(lambda: CONFIRMED.match(self.status()) and time.monotonic(),
                                 "the confirmation", timeout=float(os.environ.get("LIMIT", "120")))
            wall = time.time()
        except AssertionError:
            print(self.status(), self.records(), self.lab.requests(e2e.PROVIDER[1]),
                  file=sys.stderr)
            raise
        request = self.lab.requests(e2e.PROVIDER[1])[-1]["t"]
        self.quit(proc)
        return shown - changed, wall - request

    def test_measure(self):
        for delay in (0, 5):
            times = [self.one(i + 10 * delay, delay) for i in range(RUNS)]
            results[delay] = times


if __name__ == "__main__":
    outcome = unittest.main(argv=[sys.argv[0], "Measure.test_measure"], exit=False, verbosity=2)
    for delay, pairs in sorted(results.items()):
        for what, times in (("address change", [p[0] for p in pairs]),
                            ("update request", [p[1] for p in pairs])):
            print(f"provider delay {delay} s, from the {what}: "
                  + ", ".join(f"{t:.2f}" for t in times)
                  + f" s; median {statistics.median(times):.2f} s")
    sys.exit(0 if outcome.result.wasSuccessful() else 1)
