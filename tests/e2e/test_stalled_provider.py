"""A provider that accepts the update request and then only trickles.

A byte every three seconds, for ever: under the program's limit of one byte a
second over 60 s, so the request fails after about a minute and the run takes
its ordinary path for a provider that did not answer.
"""

import unittest

from e2e_support import (OLD_IP, ONLINE_IP, PROVIDER, SLOWDOWN, TEMPLATE, BatchTestCase, head,
                         netlab, status_line)

HOST = "home.ddnss.de"


class StalledProvider(BatchTestCase):
    def test_a_trickling_provider_counts_as_offline_and_the_next_run_sends_again(self):
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE[2], USER="u", PASS="p",
                           SSL=1)
        self.app.store_last_ip(HOST, OLD_IP)
        self.lab.route(PROVIDER[2], netlab.trickle(3))
        result = self.run_batch("home")
        self.assertGreaterEqual(result.elapsed, 59)
        self.assertLess(result.elapsed, 60 + 20 * SLOWDOWN)
        line = status_line("home", HOST, head(OLD_IP, ONLINE_IP)
                           + "Status(Server): DynDNS-Server ist Offline!")
        self.assert_one_record("home", line, result)
        self.assertEqual(self.app.last_ip(HOST), OLD_IP.encode())
        self.assertEqual(result.stderr.decode(), "pelorus: " + line + "\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
