"""A provider that trickles fast enough for the stall rule: two bytes a second.

At that pace the size limit would take days; the two-minute limit on every
transfer ends the run, which then takes the path of a provider that did not
answer: nothing stored, so the next run sends again.
"""

import unittest

from e2e_support import BatchTestCase, netlab


class TricklingProvider(BatchTestCase):
    def test_a_run_ends_within_two_minutes_and_stores_nothing(self):
        self.assert_offline_provider(netlab.trickle(0.5), 120)


if __name__ == "__main__":
    unittest.main(verbosity=2)
