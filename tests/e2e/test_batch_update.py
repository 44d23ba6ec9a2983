"""Batch runs of the real binary against the lab: what reaches the provider,
what the log and last-IP files hold, and the options -f, -dns, -loglevel, -del."""

import os
import time
import unittest

from e2e_support import (DEFAULT_TEMPLATE, OLD_IP, ONLINE_IP, PROVIDER, SERVICE, SLOWDOWN, TEMPLATE,
                         USER_AGENT, AppDir, BatchTestCase, head, netlab, query_of, status_line)

HOST = "home.dyndnss.net"


class FirstRun(BatchTestCase):
    def test_update_request_log_record_and_last_ip_file(self):
        # Columns are padded or cut by characters: a non-ASCII name must not shift them.
        cases = [
            # (cfg encoding, name, host, user, encoded user)
            ("utf-8-sig", "home", HOST, "ann.lee", "ann.lee"),
            ("latin-1", "Büro", "büro.dyndnss.net", "Jürgen", "J%C3%BCrgen"),
            # What Linux editors write: read as Latin-1, "Jürgen" became "JÃ¼rgen".
            ("utf-8", "Büro", "büro.dyndnss.net", "Jürgen", "J%C3%BCrgen"),
            ("utf-8-sig", "a-rather-long-config", "a.rather.long.name.dyndnss.net", "ann", "ann"),
        ]
        for encoding, name, host, user, encoded_user in cases:
            with self.subTest(name=name):
                app = self.fresh()
                self.lab.route(PROVIDER[1], netlab.reply("good " + ONLINE_IP + "\r\n"))
                app.write_cfg(name, encoding, NAME=name, HOST=host, UURL=TEMPLATE[1],
                                     USER=user, PASS="s3cret", SSL=0, TIMER=0)
                result = self.run_batch(name)

                req = self.one_request(PROVIDER[1])
                encoded_host = host.replace("ü", "%C3%BC")
                self.assertEqual(
                    req["request_line"],
                    f"GET /?user={encoded_user}&pass=s3cret&domain={encoded_host}&updater=other HTTP/1.1")
                self.assertEqual(req["headers"], [["Host", PROVIDER[1]], ["User-Agent", USER_AGENT],
                                                  ["Accept", "*/*"]])
                ip_req = self.one_request(SERVICE[0])
                self.assertEqual(ip_req["request_line"], "GET / HTTP/1.1")
                self.assertIn(["User-Agent", USER_AGENT], ip_req["headers"])
                for other in SERVICE[1:]:
                    self.assertEqual(self.lab.events(other), [], f"{other} contacted")

                self.assertEqual(app.last_ip(host), ONLINE_IP.encode())
                self.assertTrue(os.path.exists(app.log_path(name)))
                self.assert_one_record(name, status_line(
                    name, host, head("", ONLINE_IP) + "Status(Server): good " + ONLINE_IP), result)

    def test_redirect_of_the_provider_is_not_followed(self):
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE[1], USER="u", PASS="p")
        self.lab.route(PROVIDER[1], netlab.reply("moved", status=302,
                                                 headers={"Location": "http://www.ddnss.de/next"}))
        self.run_batch("home")
        self.one_request(PROVIDER[1])
        self.assertEqual(self.lab.events(PROVIDER[2]), [])

    def test_password_with_reserved_characters_reaches_the_provider_intact(self):
        password = "p&s #+%= x"
        user = "ann@home;1"
        # TIMER = 1 must not keep a batch run alive.
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE[0], USER=user,
                           PASS=password, SSL=1, TIMER=1)
        self.lab.route(PROVIDER[0], netlab.reply("good"))
        self.run_batch("home")
        req = self.one_request(PROVIDER[0])
        self.assertEqual(req["scheme"], "https")
        self.assertEqual(query_of(req), [("username", user), ("password", password),
                                         ("hostname", HOST)])
        self.assertIn("password=p%26s%20%23%2B%25%3D%20x&", req["path"])


class UnchangedAddress(BatchTestCase):
    def test_nothing_is_sent_and_log_level_decides_the_nochg_record(self):
        cases = [
            # (options, logged)
            ((), False),
            (("-loglevel", "1"), False),
            (("-loglevel", "2"), True),
            (("-loglevel", "01"), True),
            (("-loglevel",), True),  # last word: empty level, which is not "1"
        ]
        nochg = status_line("home", HOST, head(ONLINE_IP, ONLINE_IP) + "Status(Client): nochg")
        for options, logged in cases:
            with self.subTest(options=options):
                self.fresh()
                self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE[1], USER="u",
                                   PASS="p")
                self.app.store_last_ip(HOST, ONLINE_IP)
                result = self.run_batch("home", *options)
                self.assertEqual(len(self.lab.requests(SERVICE[0])), 1)
                self.assertEqual(self.lab.events(PROVIDER[1]), [])
                self.assertEqual(self.app.last_ip(HOST), ONLINE_IP.encode())
                if logged:
                    self.assert_one_record("home", nochg, result)
                else:
                    self.assertEqual(self.app.log_bytes("home"), b"")

    def test_only_the_first_line_of_the_last_ip_file_counts(self):
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE[1], USER="u", PASS="p")
        self.app.store_last_ip(HOST, ONLINE_IP + "\r\n" + OLD_IP)
        self.run_batch("home")
        self.assertEqual(self.lab.events(PROVIDER[1]), [])

    def test_second_run_after_an_update_sends_nothing(self):
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE[1], USER="u", PASS="p")
        self.lab.route(PROVIDER[1], netlab.reply("good"))
        self.run_batch("home")
        self.one_request(PROVIDER[1])
        self.run_batch("home")
        self.assertEqual(self.lab.events(PROVIDER[1]), [])
        self.assertEqual(len(self.app.records("home")), 1)


class ForcedUpdate(BatchTestCase):
    def test_f_sends_although_the_address_is_unchanged(self):
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=DEFAULT_TEMPLATE, USER="u", PASS="p")
        self.app.store_last_ip(HOST, ONLINE_IP)
        self.lab.route("localhost", netlab.reply("good"))
        result = self.run_batch("home", "-f")
        req = self.one_request("localhost")
        self.assertEqual(req["request_line"], f"GET /update?hostname={HOST} HTTP/1.1")
        self.assertEqual(self.app.last_ip(HOST), ONLINE_IP.encode())
        self.assert_one_record("home", status_line(
            "home", HOST, head("", ONLINE_IP) + "Status(Server): good"), result)


class NameLookup(BatchTestCase):
    DYN_HOST = "home.dyn.netlab.test"

    def test_dns_takes_the_last_address_from_the_resolver(self):
        cases = [
            # (resolved address or None, extra options, update expected, last-IP file after)
            (ONLINE_IP, (), False, OLD_IP),        # file ignored: it would have caused an update
            (OLD_IP, (), True, ONLINE_IP),
            (None, (), True, ONLINE_IP),           # unknown name: 0.0.0.0
            (ONLINE_IP, ("-f",), False, None),     # forced, yet the lookup equals: nothing sent
        ]
        for resolved, options, update, file_after in cases:
            with self.subTest(resolved=resolved, options=options):
                self.fresh()
                self.lab.route("localhost", netlab.reply("good"))
                if resolved:
                    self.lab.add_host(self.DYN_HOST, resolved)
                self.app.write_cfg("home", NAME="home", HOST=self.DYN_HOST, UURL=DEFAULT_TEMPLATE,
                                   USER="u", PASS="p")
                self.app.store_last_ip(self.DYN_HOST, OLD_IP)
                result = self.run_batch("home", "-dns", "-loglevel", "2", *options,
                                        unknown_names=() if resolved else {self.DYN_HOST})

                label_ip = resolved or "0.0.0.0"
                columns = head(label_ip, ONLINE_IP, label="NS-Lookup: ")
                if update:
                    self.one_request("localhost")
                    expected = columns + "Status(Server): good"
                else:
                    self.assertEqual(self.lab.events("localhost"), [])
                    expected = columns + "Status(Client): nochg"
                self.assert_one_record("home", status_line("home", self.DYN_HOST, expected), result)
                last = self.app.last_ip(self.DYN_HOST)
                self.assertEqual(last, file_after.encode() if file_after else None)


class LogPruning(BatchTestCase):
    def _old_file(self, name):
        path = os.path.join(self.app.path, "Logs", name)
        with open(path, "wb") as f:
            f.write(b"old\r\n")
        two_days_ago = time.time() - 2 * 86400
        os.utime(path, (two_days_ago, two_days_ago))
        return path

    def test_del_prunes_after_the_record_is_logged(self):
        cases = [
            # (options, services down, old files of this configuration deleted)
            (("-del", "0"), False, True),
            (("-del", "30000"), False, False),
            ((), False, False),
            (("-del", "0"), True, True),    # a failed run prunes too
        ]
        for options, down, pruned in cases:
            with self.subTest(options=options, down=down):
                self.fresh()
                self.lab.route("localhost", netlab.reply("good"))
                if down:
                    self.lab.refuse(*SERVICE)
                self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=DEFAULT_TEMPLATE, USER="u",
                                   PASS="p")
                own = self._old_file("home_20000101.txt")
                prefixed = self._old_file("home_office_20000101.txt")  # matches home_*.txt too
                other = self._old_file("work_20000101.txt")
                self.run_batch("home", *options)
                self.assertEqual(os.path.exists(own), not pruned)
                self.assertEqual(os.path.exists(prefixed), not pruned)
                self.assertTrue(os.path.exists(other))
                records = self.app.records("home")
                self.assertEqual(len(records), 1)

    def test_del_0_keeps_the_log_it_has_just_appended_to(self):
        # Today's file predates the run. Logging first refreshes its time, so pruning keeps
        # it with the old content; pruning first would delete it and lose that content.
        # Only a second boundary between the append and the pruning can delete it after
        # a correct append, so a vanished file is retried before it counts as a failure.
        for _attempt in range(3):
            self.fresh()
            self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=DEFAULT_TEMPLATE, USER="u",
                               PASS="p")
            self.lab.route("localhost", netlab.reply("good"))
            today = self.app.log_path("home")
            with open(today, "wb") as f:
                f.write(b"earlier record\r\n")
            long_ago = time.time() - 3 * 86400
            os.utime(today, (long_ago, long_ago))
            self.run_batch("home", "-del", "0")
            if os.path.exists(today):
                with open(today, "rb") as f:
                    data = f.read()
                self.assertTrue(data.startswith(b"earlier record\r\n["), data[:80])
                self.assertIn(b"Status(Server): good\r\n", data)
                return
        self.fail("today's log was deleted by -del 0 in three runs: pruned before logging?")


    def test_del_values_that_are_no_number_of_days_delete_nothing(self):
        cases = [
            # (value, kept files by age in days, message on stderr)
            ("5", [3], False),
            ("30", [3, 10], False),
            # Read as a leading number, these pruned 0 or 1 days' worth.
            ("0x10", [3, 10, 40], True),
            ("1e3", [3, 10, 40], True),
            ("$1F", [3, 10, 40], True),
            ("", [3, 10, 40], True),
            ("-5", [3, 10, 40], True),
            ("xyz", [3, 10, 40], True),
        ]
        for value, kept, told in cases:
            for good in (True, False):
                with self.subTest(value=value, good=good):
                    self.fresh()
                    self.lab.route("localhost", netlab.reply("good" if good else "badauth"))
                    self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=DEFAULT_TEMPLATE,
                                       USER="u", PASS="p")
                    aged = {}
                    for days in (3, 10, 40):
                        aged[days] = os.path.join(self.app.path, "Logs", f"home_{days:08}.txt")
                        with open(aged[days], "wb") as f:
                            f.write(b"old\r\n")
                        when = time.time() - days * 86400
                        os.utime(aged[days], (when, when))
                    result = self.run_batch("home", "-del", value,
                                            status=0 if good and not told else 1)
                    self.assertEqual(sorted(d for d, p in aged.items() if os.path.exists(p)), kept)
                    # The run's own record is never pruned.
                    self.assertEqual(len(self.app.records("home")), 1)
                    lines = result.stderr.decode().splitlines()
                    notice = (f'pelorus: -del "{value}": not a number of days (a whole number '
                              f'in decimal digits, 0 or more); no log is deleted')
                    self.assertEqual(notice in lines, told, lines)
                    self.assertEqual(len(lines), int(told) + int(not good), lines)


class ExitStatus(BatchTestCase):
    def test_a_run_that_failed_ends_with_1_and_says_why(self):
        ok, failed = 0, 1
        cases = [
            # (what, provider reply or None for a hang-up, services down, configuration, status,
            #  the end of the line on stderr or None)
            ("accepted", "good", False, {}, ok, None),
            ("accepted nochg", "nochg", False, {}, ok, None),
            ("provider refuses", "badauth", False, {}, failed, "Status(Server): badauth"),
            ("provider offline", None, False, {}, failed,
             "Status(Server): DynDNS-Server ist Offline!"),
            ("no address", "good", True, {}, failed, "Status(Client): Keine Internetverbindung!"),
            ("refused form", "good", False, {"PASS": ""}, failed,
             "Kein Passwort (PASS) eingetragen!"),
            ("no UURL, offline", "good", True, {"UURL": ""}, failed,
             "Status(Client): Keine Update-URL (UURL) eingetragen!"),
            ("token alone", "good", False,
             {"USER": "", "UURL": "http://localhost/update?hostname=<H>&token=<P>"}, ok, None),
            ("missing configuration", "good", False, None, failed,
             "Konfiguration <home.cfg> nicht vorhanden!"),
        ]
        for what, reply, down, keys, status, told in cases:
            with self.subTest(what):
                self.fresh()
                self.lab.route("localhost", netlab.reply(reply) if reply else netlab.hang_up())
                if down:
                    self.lab.refuse(*SERVICE)
                if keys is not None:
                    cfg = dict(NAME="home", HOST=HOST, UURL=DEFAULT_TEMPLATE, USER="u", PASS="p")
                    cfg.update(keys)
                    self.app.write_cfg("home", **cfg)
                result = self.run_batch("home", status=status)
                lines = result.stderr.decode().splitlines()
                if told is None:
                    self.assertEqual(lines, [])
                else:
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith("pelorus: "), lines)
                    self.assertIn(told, lines[0])
        # An unchanged address.
        self.fresh()
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=DEFAULT_TEMPLATE, USER="u", PASS="p")
        self.app.store_last_ip(HOST, ONLINE_IP)
        self.assertEqual(self.run_batch("home", status=ok).stderr, b"")


class MissingFields(BatchTestCase):
    def test_a_field_the_template_needs_is_named_and_nothing_is_sent(self):
        cases = [
            # A typo in a key: the host name was sent empty, and IP/_ip made.
            ("HOTS", dict(HOTS=HOST), "Kein Hostname (HOST) eingetragen!"),
            ("no user name", dict(HOST=HOST, UURL=DEFAULT_TEMPLATE + "&user=<U>"),
             "Kein Username (USER) eingetragen!"),
            ("no password", dict(HOST=HOST, USER="u", PASS=""), "Kein Passwort (PASS) eingetragen!"),
            # Batch mode names the key where the window jokes.
            ("nothing", dict(NAME=""), "Kein Name (NAME) eingetragen!"),
        ]
        for what, keys, told in cases:
            with self.subTest(what):
                self.fresh()
                self.lab.route("localhost", netlab.reply("good"))
                cfg = dict(NAME="home", UURL=DEFAULT_TEMPLATE, PASS="p")
                cfg.update(keys)
                self.app.write_cfg("home", **cfg)
                result = self.run_batch("home", status=1)
                self.assertEqual(result.stderr.decode(), f"pelorus: {told}\n")
                self.assertEqual(self.lab.events(), [])
                self.assertEqual(os.listdir(os.path.join(self.app.path, "IP")), [])
                self.assertEqual(os.listdir(os.path.join(self.app.path, "Logs")), [])


class MissingFolders(BatchTestCase):
    def test_a_headless_install_creates_its_folders_and_remembers_the_address(self):
        self.app = AppDir(self.root, with_folders=False)
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=DEFAULT_TEMPLATE, USER="u", PASS="p")
        self.lab.route("localhost", netlab.reply("good"))
        first = self.run_batch("home")
        self.one_request("localhost")
        self.assertEqual(self.app.last_ip(HOST), ONLINE_IP.encode())
        self.assertEqual(len(self.app.records("home")), 1)
        self.assertEqual(first.stderr, b"")
        self.run_batch("home")
        self.assertEqual(self.lab.requests("localhost"), [], "unchanged address sent again")

    def test_folders_that_cannot_be_made_are_told_and_the_run_goes_on(self):
        self.app = AppDir(self.root, with_folders=False)
        for name in ("Logs", "IP"):
            with open(os.path.join(self.app.path, name), "w"):
                pass
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=DEFAULT_TEMPLATE, USER="u", PASS="p")
        self.lab.route("localhost", netlab.reply("good"))
        result = self.run_batch("home")
        self.one_request("localhost")
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 3, lines)
        for line, name in zip(lines, ("Logs", "IP")):
            self.assertTrue(line.startswith(f"pelorus: cannot create the folder "
                                            f"{self.app.path}/{name}: "), line)
        # The update's record has nowhere to go, so stderr carries it.
        self.assertIn("Status(Server): good [not logged: cannot write ", lines[2])


class MissingConfiguration(BatchTestCase):
    def test_missing_file_is_told_on_stderr(self):
        result = self.run_batch("absent", status=1)
        self.assertEqual(os.listdir(os.path.join(self.app.path, "Logs")), [])
        self.assertEqual(self.lab.events(), [])
        self.assertLess(result.elapsed, 5 * SLOWDOWN)
        self.assertEqual(result.stderr.decode(), "pelorus: Konfiguration <absent.cfg> nicht "
                         f"vorhanden! (gesucht in {os.path.realpath(self.app.path)})\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
