"""A provider that accepts the update request and then only trickles.

A byte every three seconds, for ever: under the program's limit of one byte a
second over 60 s, so the request fails after about a minute and the run takes
its ordinary path for a provider that did not answer.
"""

import unittest

from e2e_support import BatchTestCase, netlab


class StalledProvider(BatchTestCase):
    def test_a_trickling_provider_counts_as_offline_and_the_next_run_sends_again(self):
        self.assert_offline_provider(netlab.trickle(3), 60)


if __name__ == "__main__":
    unittest.main(verbosity=2)
