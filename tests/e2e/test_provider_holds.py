"""What a batch run keeps after a reply that asks for later or refuses.

A provider in trouble is asked again only once its hold is over, and then the
update goes out; a refused request is not repeated until the address or the
configuration changes. The hold outlives the process: later runs see the clock
moved on through libfaketime.
"""

import email.utils
import os
import re
import time
import unittest

from e2e_support import (OLD_IP, ONLINE_IP, PROVIDER, SERVICE, TEMPLATE, BatchTestCase,
                         clock_ahead, head, netlab, query_of, status_line)

HOST = "home.ddnss.de"
NEW_IP = "203.0.113.9"
HELD = "Status(Client): Anbieter bittet zu warten bis "
REFUSED = "Status(Client): Vom Anbieter abgelehnt, Konfiguration unverändert!"


def hold_end_texts(ends, run_from, run_to):
    """How a run made between `run_from` and `run_to` shows a hold that ends at
    one of `ends`: the time alone on the run's own day, else with the date."""
    days = {time.localtime(t)[:3] for t in (run_from, run_to)}
    texts = set()
    for t in ends:
        end = time.localtime(t)
        for day in days:
            texts.add(time.strftime("%H:%M" if end[:3] == day else "%d.%m.%Y %H:%M", end))
    return texts


class ProviderHolds(BatchTestCase):
    def _configure(self, password="s3cret"):
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE[2], USER="u",
                           PASS=password, SSL=1)

    def _run(self, *options, ahead=0):
        return self.run_batch("home", *options, extra_env=clock_ahead(ahead) if ahead else None)

    def _last_text(self):
        return self.app.all_texts("home")[-1]

    def _first_answered_run(self, answer):
        """A run from the old address that the provider answers with `answer`
        (or what it makes): one request, its reply shown and told on stderr.
        Returns the run and the time just before it was asked."""
        self.fresh()
        self._configure()
        self.app.store_last_ip(HOST, OLD_IP)
        asked_at = time.time()
        self.lab.route(PROVIDER[2], answer() if callable(answer) else answer)
        first = self._run()
        self.one_request(PROVIDER[2])
        return first, asked_at

    def _assert_told(self, run, shown):
        line = status_line("home", HOST, head(OLD_IP, ONLINE_IP) + "Status(Server): " + shown)
        self.assertEqual(self._last_text(), line)
        self.assertEqual(run.stderr.decode(), "pelorus: " + line + "\n")

    def test_a_reply_that_asks_for_later_is_not_stored_and_holds_the_provider(self):
        def in_ten_minutes():
            return email.utils.formatdate(time.time() + 600, usegmt=True)

        cases = [
            # (name, answer, hold in seconds, reply as shown)
            ("503 page", netlab.reply("Service Unavailable", status=503), 300,
             "Service Unavailable"),
            ("503 without a body", netlab.reply("", status=503), 300, "HTTP 503"),
            ("500 saying good", netlab.reply("good", status=500), 300, "good"),
            ("429 with Retry-After in seconds",
             netlab.reply("slow down", status=429, headers={"Retry-After": "120"}), 120,
             "slow down"),
            ("911", netlab.reply("911\n"), 1800, "911"),
            # The date is taken when the case starts.
            ("dnserr with Retry-After as a date",
             lambda: netlab.reply("dnserr", headers={"Retry-After": in_ten_minutes()}),
             600, "dnserr"),
        ]
        for name, answer, hold, shown in cases:
            with self.subTest(name):
                first, asked_at = self._first_answered_run(answer)
                self._assert_told(first, shown)
                self.assertEqual(self.app.last_ip(HOST), OLD_IP.encode(), "stored")

                # The hold ends between these times, shown to the minute.
                ends = range(int(asked_at) + hold - 1, int(first.ended) + hold + 2)
                self.lab.route(PROVIDER[2], netlab.reply("good"))
                # At once, and just before the end; not even a forced run asks.
                for ahead, options, last in ((0, (), OLD_IP), (hold - 30, ("-f",), "")):
                    run_from = time.time() + ahead
                    held = self._run(*options, ahead=ahead)
                    minutes = hold_end_texts(ends, run_from, time.time() + ahead)
                    self.assertEqual(self.lab.requests(PROVIDER[2]), [], f"{ahead} s later")
                    self.assertEqual(held.stderr, b"")
                    text = self._last_text()
                    prefix = status_line("home", HOST, head(last, ONLINE_IP) + HELD)
                    self.assertEqual(text[:len(prefix)], prefix)
                    self.assertIn(text[len(prefix):], minutes)

                done = self._run(ahead=hold + 30)
                self.one_request(PROVIDER[2])
                self.assertEqual(done.stderr, b"")
                self.assertEqual(self._last_text(), status_line(
                    "home", HOST, head("", ONLINE_IP) + "Status(Server): good"))
                self.assertEqual(self.app.last_ip(HOST), ONLINE_IP.encode())

    def test_a_hold_never_lasts_beyond_a_day(self):
        day = 86400
        # A hold made while the clock was 36 h fast, and one written by a hand.
        for name in ("503 from a fast clock", "a memo for ever"):
            with self.subTest(name):
                self.fresh()
                self._configure()
                self.app.store_last_ip(HOST, OLD_IP)
                if name == "a memo for ever":
                    with open(self.app.last_ip_path(HOST)[:-len("_ip")] + "_hold", "w") as f:
                        f.write(f"99999999999\n{PROVIDER[2].lower()}\n")
                else:
                    self.lab.route(PROVIDER[2], netlab.reply("", status=503))
                    self._run(ahead=36 * 3600)
                    self.one_request(PROVIDER[2])
                self.lab.route(PROVIDER[2], netlab.reply("good"))
                done = self._run()
                self.one_request(PROVIDER[2])
                self.assertEqual(done.stderr, b"")
                self.assertEqual(self.app.last_ip(HOST), ONLINE_IP.encode())

        # Two days asked for hold one, and the hold names the day it ends on.
        first, asked_at = self._first_answered_run(
            netlab.reply("", status=503, headers={"Retry-After": str(2 * day)}))
        self.lab.route(PROVIDER[2], netlab.reply("good"))
        ends = range(int(asked_at) + day - 1, int(first.ended) + day + 2)
        # With the date at once; a minute before the end mostly without.
        for ahead in (60, day - 60):
            run_from = time.time() + ahead
            self._run(ahead=ahead)
            self.assertEqual(self.lab.requests(PROVIDER[2]), [])
            shown = hold_end_texts(ends, run_from, time.time() + ahead)
            if ahead == 60:
                self.assertTrue(all("." in t for t in shown), shown)
            text = self._last_text()
            self.assertIn(HELD, text)
            self.assertIn(text[text.index(HELD) + len(HELD):], shown)
        self._run(ahead=day + 60)
        self.one_request(PROVIDER[2])

    def test_a_hold_concerns_only_its_provider(self):
        self._configure()
        self.lab.route(PROVIDER[2], netlab.reply("", status=503))
        self._run()
        self.one_request(PROVIDER[2])
        # The user moves the host to another provider's update URL.
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE[0], USER="u",
                           PASS="s3cret", SSL=1)
        self.lab.route(PROVIDER[0], netlab.reply("good"))
        self._run()
        self.one_request(PROVIDER[0])
        self.assertEqual(self.app.last_ip(HOST), ONLINE_IP.encode())

    def test_a_refusal_is_not_repeated_for_the_same_address_and_configuration(self):
        cases = [
            ("badauth", netlab.reply("badauth\n"), "badauth"),
            ("nohost", netlab.reply("nohost"), "nohost"),
            ("401 without a body", netlab.reply("", status=401), "HTTP 401"),
            ("403 without a body", netlab.reply("", status=403), "HTTP 403"),
            ("404 page", netlab.reply("not found", status=404), "not found"),
        ]
        for name, answer, shown in cases:
            with self.subTest(name):
                first, _ = self._first_answered_run(answer)
                self._assert_told(first, shown)
                # Stored all the same: the request is not repeated.
                self.assertEqual(self.app.last_ip(HOST), ONLINE_IP.encode())

                again = self._run()
                self.assertEqual(self.lab.requests(PROVIDER[2]), [])
                self.assertEqual(again.stderr, b"")
                self.assertEqual(self._last_text(), status_line(
                    "home", HOST, head(ONLINE_IP, ONLINE_IP) + REFUSED))

    def test_deleting_the_last_ip_file_sends_a_refused_update_again(self):
        self._first_answered_run(netlab.reply("badauth"))
        os.remove(self.app.last_ip_path(HOST))
        again = self._run()
        self.one_request(PROVIDER[2])
        self.assertEqual(self._last_text(), status_line(
            "home", HOST, head("", ONLINE_IP) + "Status(Server): badauth"))
        self.assertEqual(again.stderr.decode(), "pelorus: " + self._last_text() + "\n")
        # Refused again: the refusal is remembered anew.
        self._run()
        self.assertEqual(self.lab.requests(PROVIDER[2]), [])
        self.assertIn(REFUSED, self._last_text())

    def test_a_new_address_or_a_new_password_is_sent_again(self):
        self._configure(password="wrong")
        self.app.store_last_ip(HOST, OLD_IP)
        self.lab.route(PROVIDER[2], netlab.reply("badauth"))
        self._run()
        self.one_request(PROVIDER[2])

        # A new address is sent, and refused again.
        self.lab.route(SERVICE[0], netlab.reply(NEW_IP))
        self._run()
        self.one_request(PROVIDER[2])
        self._run()
        self.assertEqual(self.lab.requests(PROVIDER[2]), [])

        # The user mends the password: the next run sends to the same address.
        self._configure(password="right")
        self.lab.route(PROVIDER[2], netlab.reply("good"))
        mended = self._run()
        self.assertIn(("pwd", "right"), query_of(self.one_request(PROVIDER[2])))
        self.assertEqual(mended.stderr, b"")
        self.assertEqual(self._last_text(), status_line(
            "home", HOST, head(NEW_IP, NEW_IP) + "Status(Server): good"))
        self.assertEqual(self.app.last_ip(HOST), NEW_IP.encode())
        # Accepted: from now on the ordinary unchanged run.
        count = len(self.app.all_texts("home"))
        self._run()
        self.assertEqual(self.lab.requests(PROVIDER[2]), [])
        self.assertEqual(len(self.app.all_texts("home")), count, "unchanged run logged")


if __name__ == "__main__":
    unittest.main(verbosity=2)
