"""IP-echo services that accept the request and then stall or never stop talking.

The program's own limits are used (60 s without data, a 16 MiB body), so the
stalled case takes a minute; its module runs beside the others.
"""

import unittest

from e2e_support import (DEFAULT_TEMPLATE, ONLINE_IP, SERVICE, SLOWDOWN, BatchTestCase, head,
                         netlab, status_line)

HOST = "home.example.net"


class StalledService(BatchTestCase):
    def _run_with_first_service(self, answer):
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=DEFAULT_TEMPLATE, USER="u",
                           PASS="p")
        self.lab.route("localhost", netlab.reply("good"))
        self.lab.route(SERVICE[0], answer)
        self.lab.route(SERVICE[1], netlab.reply(ONLINE_IP))
        result = self.run_batch("home")
        self.one_request(SERVICE[1])
        self.one_request("localhost")
        self.assert_one_record("home", status_line(
            "home", HOST, head("", ONLINE_IP) + "Status(Server): good"), result)
        self.assertEqual(result.stderr, b"")
        return result

    def test_a_service_that_never_answers_is_left_after_the_stall_limit(self):
        result = self._run_with_first_service(netlab.stall())
        self.assertGreaterEqual(result.elapsed, 59)
        self.assertLess(result.elapsed, 60 + 15 * SLOWDOWN)

    def test_a_service_that_streams_without_end_is_left_at_the_size_cap(self):
        result = self._run_with_first_service(netlab.stream())
        self.assertLess(result.elapsed, 20 * SLOWDOWN)


if __name__ == "__main__":
    unittest.main(verbosity=2)
