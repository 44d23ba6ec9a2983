"""What a batch run makes of the provider's answer to the update request."""

import unittest

from e2e_support import (OLD_IP, ONLINE_IP, PROVIDER, SLOWDOWN, TEMPLATE, BatchTestCase, head,
                         netlab, status_line)

HOST = "home.ddnss.de"
CAP = 64 * 1024  # the largest reply taken


class Replies(BatchTestCase):
    def _prepare(self, uurl=TEMPLATE[2]):
        self.fresh()
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=uurl, USER="u", PASS="s3cret-Pw", SSL=1)
        self.app.store_last_ip(HOST, OLD_IP)

    def test_reply_is_cleaned_logged_and_the_address_stored(self):
        page_401 = ("<html>\r\n<head><title>401 Unauthorized</title></head>\r\n"
                    "<body>badauth</body>\r\n</html>\r\n")
        cases = [
            ("bold part of a page",
             netlab.reply("<html><body>Status: <b>nochg</b> 198.51.100.23<br><b>x</b></body></html>"),
             "nochg"),
            ("two lines joined", netlab.reply("good\r\n198.51.100.23\n"), "good198.51.100.23"),
            ("401 page", netlab.reply(page_401, status=401),
             "<html><head><title>401 Unauthorized</title></head><body>badauth</body></html>"),
            ("3xx with a body", netlab.reply("moved for good", status=302,
                                             headers={"Location": "https://www.dnshome.de/x"}),
             "moved for good"),
            ("404 page", netlab.reply("not found", status=404), "not found"),
            ("bold without its end", netlab.reply("<b>good"), ""),
            ("zero byte", netlab.reply(b"good 198.51.100.23\x00after"), "good 198.51.100.23"),
            ("invalid UTF-8", netlab.reply(b"good \xff x \xfe"), "good \ufffd x \ufffd"),
            ("UTF-8 text", netlab.reply("Zugang gesperrt: Passwort ungültig"),
             "Zugang gesperrt: Passwort ungültig"),
            # A terminal showing the log would obey them; the tab stays.
            ("control characters", netlab.reply("good\x1b[2J\x07\tx\x7f\u009b1m"),
             "good [2J \tx  1m"),
            # An error status says something even without a body, and it is no
            # offline provider.
            ("401 without a body", netlab.reply("", status=401), "HTTP 401"),
            ("403 without a body", netlab.reply("", status=403), "HTTP 403"),
            ("64 KiB", netlab.reply("0123456789abcdef", repeat=CAP // 16),
             "0123456789abcdef" * (CAP // 16)),
        ]
        for name, answer, reply in cases:
            with self.subTest(name):
                self._prepare()
                self.lab.route(PROVIDER[2], answer)
                result = self.run_batch("home")
                req = self.one_request(PROVIDER[2])
                self.assertEqual(req["scheme"], "https")
                self.assertEqual(self.lab.events(PROVIDER[0]), [], "Location followed")
                self.assertEqual(self.app.last_ip(HOST), ONLINE_IP.encode())
                self.assert_one_record("home", status_line(
                    "home", HOST, head(OLD_IP, ONLINE_IP) + "Status(Server): " + reply), result)

    def test_no_reply_means_offline_and_keeps_the_last_ip(self):
        cases = [
            ("refused", "refuse", TEMPLATE[2]),
            ("empty body", netlab.reply(""), TEMPLATE[2]),
            ("3xx without a body", netlab.reply("", status=301,
                                                headers={"Location": "https://www.dnshome.de/"}),
             TEMPLATE[2]),
            ("closed without answer", netlab.hang_up(), TEMPLATE[2]),
            ("certificate for another name", "cert", TEMPLATE[2]),
            ("over 64 KiB", netlab.reply("0123456789abcdef", repeat=CAP // 16 + 1), TEMPLATE[2]),
            # Cleaning it once took quadratic time: about an hour.
            ("16 MiB of line ends", netlab.reply("\n", repeat=16 * 1024 * 1024), TEMPLATE[2]),
            ("unknown host", None, "http://update.nowhere.invalid/?h=<H>"),
        ]
        for name, behaviour, uurl in cases:
            with self.subTest(name):
                self._prepare(uurl)
                if behaviour == "refuse":
                    self.lab.refuse(PROVIDER[2])
                elif behaviour == "cert":
                    # Signed by the trusted test CA, but for another name.
                    self.lab.route(PROVIDER[2], netlab.reply("good"), cert=PROVIDER[0])
                elif behaviour is not None:
                    self.lab.route(PROVIDER[2], behaviour)
                result = self.run_batch("home", unknown_names={"update.nowhere.invalid"})
                self.assertLess(result.elapsed, 5 * SLOWDOWN)
                self.assertEqual(self.lab.events(PROVIDER[0]), [], "Location followed")
                self.assertEqual(self.app.last_ip(HOST), OLD_IP.encode())
                self.assert_one_record("home", status_line(
                    "home", HOST, head(OLD_IP, ONLINE_IP)
                    + "Status(Server): DynDNS-Server ist Offline!"), result)

        # Without a template nothing is sent, nor offline: the run says what is missing
        # before it asks for an address, and the last address stays.
        self._prepare("")
        result = self.run_batch("home")
        self.assertEqual(self.lab.events(), [])
        self.assertEqual(self.app.last_ip(HOST), OLD_IP.encode())
        self.assert_one_record("home", status_line(
            "home", HOST, "Letzte-IP: " + " " * 15 + " | Online-IP: " + " " * 15 + " | "
            + "Status(Client): Keine Update-URL (UURL) eingetragen!"),
            result)


if __name__ == "__main__":
    unittest.main(verbosity=2)
