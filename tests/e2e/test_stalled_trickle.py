"""A provider that trickles fast enough for the stall rule: two bytes a second.

At that pace the size limit would take days; the two-minute limit on every
transfer ends the run, which then takes the path of a provider that did not
answer: nothing stored, so the next run sends again.
"""

import unittest

from e2e_support import (OLD_IP, ONLINE_IP, PROVIDER, SLOWDOWN, TEMPLATE, BatchTestCase, head,
                         netlab, status_line)

HOST = "home.ddnss.de"


class TricklingProvider(BatchTestCase):
    def test_a_run_ends_within_two_minutes_and_stores_nothing(self):
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE[2], USER="u", PASS="p",
                           SSL=1)
        self.app.store_last_ip(HOST, OLD_IP)
        self.lab.route(PROVIDER[2], netlab.trickle(0.5))
        result = self.run_batch("home")
        self.assertGreaterEqual(result.elapsed, 119)
        self.assertLess(result.elapsed, 120 + 20 * SLOWDOWN)
        line = status_line("home", HOST, head(OLD_IP, ONLINE_IP)
                           + "Status(Server): DynDNS-Server ist Offline!")
        self.assert_one_record("home", line, result)
        self.assertEqual(self.app.last_ip(HOST), OLD_IP.encode())
        self.assertEqual(result.stderr.decode(), "pelorus: " + line + "\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
