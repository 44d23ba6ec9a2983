"""What unattended batch runs leave behind: no password anywhere, stderr only for trouble."""

import html
import os
import re
import unittest
import urllib.parse

from e2e_support import (OLD_IP, ONLINE_IP, PROVIDER, SERVICE, TEMPLATE, BatchTestCase, head,
                         netlab, status_line)

HOST = "home.ddnss.de"
PASSWORD = "Pr1v@te pass&wörd/#"
ENCODED = urllib.parse.quote(PASSWORD, safe="-._~")
MASK = "********"


def forms_of_the_password():
    lower = re.sub(r"%[0-9A-F]{2}", lambda m: m.group(0).lower(), ENCODED)
    return [PASSWORD.encode(), ENCODED.encode(), lower.encode()]


class PasswordNeverLeaks(BatchTestCase):
    """A provider whose pages echo the request URL, in every outcome of a run."""

    def _prepare(self, last_ip=OLD_IP):
        self.fresh()
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE[2], USER="u",
                           PASS=PASSWORD, SSL=1)
        if last_ip:
            self.app.store_last_ip(HOST, last_ip)

    def _working_files(self):
        for folder in ("Logs", "IP"):
            root = os.path.join(self.app.path, folder)
            if not os.path.isdir(root):
                continue
            for name in os.listdir(root):
                with open(os.path.join(root, name), "rb") as f:
                    yield f"{folder}/{name}", f.read()

    def test_no_working_file_and_no_stderr_line_holds_the_password(self):
        # (name, provider's answer, options, twist, whether the reply shows the mask)
        outcomes = [
            ("accepted reply echoing the URL", netlab.echo("good "), (), None, True),
            ("refused reply echoing the URL", netlab.echo("badauth ", status=401), (), None, True),
            ("bold part without its end", netlab.echo("<b>nochg"), (), None, False),
            ("forced update", netlab.echo("good "), ("-f",), None, True),
            ("provider offline", "refuse", (), None, False),
            ("no address", netlab.echo("good "), (), "no-address", False),
            ("unchanged, logged", netlab.echo("good "), ("-loglevel", "2"), "unchanged", False),
            ("log not writable", netlab.echo("badauth "), (), "log-blocked", True),
        ]
        for name, provider, options, twist, masked in outcomes:
            with self.subTest(name):
                self._prepare(ONLINE_IP if twist == "unchanged" else OLD_IP)
                if provider == "refuse":
                    self.lab.refuse(PROVIDER[2])
                else:
                    self.lab.route(PROVIDER[2], provider)
                if twist == "no-address":
                    self.lab.refuse(*SERVICE)
                if twist == "log-blocked":
                    os.rmdir(os.path.join(self.app.path, "Logs"))
                    open(os.path.join(self.app.path, "Logs"), "w").close()
                result = self.run_batch("home", *options)
                texts = [("stderr", result.stderr)] + list(self._working_files())
                for where, data in texts:
                    for form in forms_of_the_password():
                        self.assertNotIn(form, data, f"password in {where}: {data[-300:]!r}")
                if masked:
                    shown = b"".join(data for _where, data in texts)
                    self.assertIn(b"&pwd=" + MASK.encode() + b"&", shown)

    def test_the_mask_stands_where_the_page_had_the_password(self):
        self._prepare()
        self.lab.route(PROVIDER[2], netlab.echo("badauth ", status=401))
        result = self.run_batch("home")
        req = self.one_request(PROVIDER[2])
        masked = req["request_line"].replace(ENCODED, MASK)
        self.assertNotEqual(masked, req["request_line"])
        records = [text for _t, text in self.app.records("home")]
        self.assertEqual(len(records), 1)
        self.assertTrue(records[0].startswith(status_line(
            "home", HOST, head(OLD_IP, ONLINE_IP) + "Status(Server): badauth " + masked)),
            records[0])
        # A reply without "good" or "nochg" is trouble: cron mails it.
        self.assertEqual(result.stderr.decode(), "pelorus: " + records[0] + "\n")


    def test_a_form_or_a_page_that_spells_the_password_its_own_way_shows_the_mask(self):
        self._prepare()
        # A form decodes the query and encodes it again ("+" for a blank); a
        # page escapes "&" and quotes.
        plus = urllib.parse.quote_plus(PASSWORD)
        spelt = [plus, re.sub(r"%[0-9A-F]{2}", lambda m: m.group(0).lower(), plus),
                 html.escape(PASSWORD)]
        self.lab.route(PROVIDER[2], netlab.reply("badauth " + " ".join(spelt), status=401))
        result = self.run_batch("home")
        line = status_line("home", HOST, head(OLD_IP, ONLINE_IP)
                           + "Status(Server): badauth " + " ".join([MASK] * len(spelt)))
        self.assert_one_record("home", line, result)
        self.assertEqual(result.stderr.decode(), "pelorus: " + line + "\n")


class QuietWhenAllIsWell(BatchTestCase):
    def test_updated_and_unchanged_runs_write_nothing_on_stderr(self):
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE[2], USER="u",
                           PASS=PASSWORD, SSL=1)
        self.lab.route(PROVIDER[2], netlab.reply("good " + ONLINE_IP))
        for options in [(), (), ("-loglevel", "2")]:  # updated, unchanged, unchanged logged
            result = self.run_batch("home", *options)
            self.assertEqual(result.stderr, b"", options)
        self.assertEqual(len(self.lab.requests(PROVIDER[2])), 0)  # cleared by each run
        self.assertEqual(len(self.app.records("home")), 2)

    def test_failures_that_are_logged_also_go_to_stderr(self):
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE[2], USER="u",
                           PASS=PASSWORD, SSL=1)
        self.lab.refuse(*SERVICE)
        result = self.run_batch("home")
        line = status_line("home", HOST, "Letzte-IP: " + " " * 15 + " | Online-IP: " + " " * 15
                           + " | Status(Client): Keine Internetverbindung!")
        self.assert_one_record("home", line, result)
        self.assertEqual(result.stderr.decode(), "pelorus: " + line + "\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
