"""The provider presets against a fake of each provider: the request each
template makes, and what an accepted, a try-later and a refused reply leave
behind (stderr, exit status, stored address). Also basic authentication
through the URL's user part, and the shortest interval a provider allows.
"""

import base64
import os
import time
import unittest
import urllib.parse
from collections import namedtuple

from e2e_support import (OLD_IP, ONLINE_IP, USER_AGENT, BatchTestCase, clock_ahead, head,
                         netlab, query_of, status_line)

HELD = "Status(Client): Anbieter bittet zu warten bis "
TOKEN = "t0ken-x"
USER = "me@example.org"
# The system part of the user agent No-IP asks for, as the program spells it.
OS_TOKEN = os.uname().sysname + "_" + os.uname().release.split("-")[0]
NO_IP_AGENT = f"Pelorus Pelorus/{OS_TOKEN}-18.5 maintainers@pelorus.example.org"
DYN_AGENT = "Pelorus - Pelorus - 18.5"

Row = namedtuple("Row", "name host update_host template user path query auth agent "
                        "accepted try_later refused")


def said(body, status=200):
    """A reply and the text the status line shows of it."""
    return netlab.reply(body, status=status), body or f"HTTP {status}"


UNAVAILABLE = said("", 503)
GOOD = said("good " + ONLINE_IP)
DYNDNS_QUERY = [("hostname", "home.example.org"), ("myip", ONLINE_IP)]

# The IPv4 template of each preset, as the program fills it in, and what the
# provider's page documents of the request.
ROWS = [
    Row("Duck DNS", "home.duckdns.org", "www.duckdns.org",
        "https://www.duckdns.org/update?domains=<H>&token=<P>&ip=<I>", "", "/update",
        [("domains", "home.duckdns.org"), ("token", TOKEN), ("ip", ONLINE_IP)], None, USER_AGENT,
        said("OK"), UNAVAILABLE, said("KO")),
    Row("deSEC", "home.dedyn.io", "update.dedyn.io",
        "https://<H>:<P>@update.dedyn.io/?hostname=<H>&myipv4=<I>&myipv6=preserve", "", "/",
        [("hostname", "home.dedyn.io"), ("myipv4", ONLINE_IP), ("myipv6", "preserve")],
        "home.dedyn.io:" + TOKEN, USER_AGENT,
        said("good"), said("", 429), said("badauth", 401)),
    Row("dynv6", "home.dynv6.net", "dynv6.com",
        "https://dynv6.com/api/update?zone=<H>&token=<P>&ipv4=<I>", "", "/api/update",
        [("zone", "home.dynv6.net"), ("token", TOKEN), ("ipv4", ONLINE_IP)], None, USER_AGENT,
        said("addresses updated"), UNAVAILABLE, said("invalid authentication token", 401)),
    Row("No-IP", "home.example.org", "dynupdate.no-ip.com",
        "https://<U>:<P>@dynupdate.no-ip.com/nic/update?hostname=<H>&myip=<I>", USER,
        "/nic/update", DYNDNS_QUERY, USER + ":" + TOKEN, NO_IP_AGENT,
        GOOD, said("911"), said("badagent")),
    Row("Dyn", "home.example.org", "members.dyndns.org",
        "https://<U>:<P>@members.dyndns.org/v3/update?hostname=<H>&myip=<I>", USER,
        "/v3/update", DYNDNS_QUERY, USER + ":" + TOKEN, DYN_AGENT,
        said("nochg " + ONLINE_IP), UNAVAILABLE, said("badsys")),
    Row("Dynu", "home.example.org", "api.dynu.com",
        "https://<U>:<P>@api.dynu.com/nic/update?hostname=<H>&myip=<I>", USER,
        "/nic/update", DYNDNS_QUERY, USER + ":" + TOKEN, USER_AGENT,
        GOOD, said("911"), said("badauth")),
    Row("IPv64.net", "home.example.org", "ipv64.net",
        "https://ipv64.net/nic/update?key=<P>&domain=<H>&ip=<I>", "", "/nic/update",
        [("key", TOKEN), ("domain", "home.example.org"), ("ip", ONLINE_IP)], None, USER_AGENT,
        GOOD, UNAVAILABLE, said("badauth")),
    Row("Variomedia", "home.example.org", "dyndns.variomedia.de",
        "https://<U>:<P>@dyndns.variomedia.de/nic/update?hostname=<H>&myip=<I>", USER,
        "/nic/update", DYNDNS_QUERY, USER + ":" + TOKEN, USER_AGENT,
        GOOD, UNAVAILABLE, said("nohost")),
    Row("spDYN", "home.spdns.de", "update.spdyn.de",
        "https://<U>:<P>@update.spdyn.de/nic/update?hostname=<H>&myip=<I>", "home.spdns.de",
        "/nic/update", [("hostname", "home.spdns.de"), ("myip", ONLINE_IP)],
        "home.spdns.de:" + TOKEN, USER_AGENT,
        GOOD, UNAVAILABLE, said("!yours")),
    Row("Key-Systems", "home.example.org", "dynamicdns.key-systems.net",
        "https://dynamicdns.key-systems.net/update.php?hostname=<H>&password=<P>&ip=<I>", "",
        "/update.php",
        [("hostname", "home.example.org"), ("password", TOKEN), ("ip", ONLINE_IP)], None,
        USER_AGENT, GOOD, UNAVAILABLE, said("badauth")),
]


class ProviderPresets(BatchTestCase):
    def _configure(self, row, password=TOKEN):
        self.app.write_cfg("home", NAME="home", HOST=row.host, UURL=row.template, USER=row.user,
                           PASS=password, SSL=1)

    def _answered_run(self, row, answer, password=TOKEN):
        """A run from the old address to the fake of `row` answering `answer`."""
        self.fresh()
        self._configure(row, password)
        self.app.store_last_ip(row.host, OLD_IP)
        self.lab.route(row.update_host, answer)
        run = self.run_batch("home")
        return run, self.one_request(row.update_host)

    def test_each_preset_sends_its_request_and_reads_its_replies(self):
        for row in ROWS:
            for kind, (answer, shown) in (("accepted", row.accepted),
                                          ("try later", row.try_later),
                                          ("refused", row.refused)):
                with self.subTest(row.name, reply=kind):
                    run, request = self._answered_run(row, answer)
                    line = status_line("home", row.host,
                                       head(OLD_IP, ONLINE_IP) + "Status(Server): " + shown)
                    self.assertEqual(self.app.all_texts("home")[-1], line)
                    if kind == "accepted":
                        self.assertEqual(run.stderr, b"")
                        self.assertEqual(self.app.last_ip(row.host), ONLINE_IP.encode())
                        self._assert_request(row, request)
                    else:
                        self.assertEqual(run.stderr.decode(), "pelorus: " + line + "\n")
                        # Sent again once the provider is back; a refusal is
                        # stored so that it is not repeated.
                        kept = OLD_IP if kind == "try later" else ONLINE_IP
                        self.assertEqual(self.app.last_ip(row.host), kept.encode())

    def _assert_request(self, row, request):
        self.assertEqual(urllib.parse.urlsplit(request["path"]).path, row.path)
        self.assertEqual(query_of(request), row.query)
        headers = dict(request["headers"])
        self.assertEqual(headers.get("User-Agent"), row.agent)
        if row.auth is None:
            self.assertNotIn("Authorization", headers)
        else:
            scheme, _, credentials = headers["Authorization"].partition(" ")
            self.assertEqual(scheme, "Basic")
            self.assertEqual(base64.b64decode(credentials).decode(), row.auth)

    def test_basic_auth_carries_any_password_and_never_shows_it(self):
        row = ROWS[3]  # No-IP: user and password in the URL's user part
        password = "p@ss:w%rd 25/?#"
        encoded = urllib.parse.quote(password, safe="")
        # A provider that echoes what it got, the header as well.
        header = "Basic " + base64.b64encode(f"{USER}:{password}".encode()).decode()
        _run, request = self._answered_run(
            row, netlab.reply(f"badauth {USER}:{password} {encoded} {header}"), password=password)
        self.assertEqual(dict(request["headers"])["Authorization"], header)
        line = status_line("home", row.host, head(OLD_IP, ONLINE_IP)
                           + "Status(Server): badauth ********:******** ******** Basic ********")
        self.assertEqual(self.app.all_texts("home")[-1], line)
        # Nowhere in the working files: log, addresses, memos.
        for folder in ("Logs", "IP"):
            for name in os.listdir(os.path.join(self.app.path, folder)):
                with open(os.path.join(self.app.path, folder, name), "rb") as f:
                    data = f.read()
                for form in (password, encoded, "p@ss", USER, header[6:]):
                    self.assertNotIn(form.encode(), data, name)

    def test_a_short_user_name_inside_the_reply_words_is_masked_but_not_judged(self):
        # "go" is inside "good": masked in the text shown, the update is still accepted.
        row = ROWS[3]._replace(user="go")
        run, _request = self._answered_run(row, GOOD[0])
        self.assertEqual(run.stderr, b"")
        self.assertEqual(self.app.last_ip(row.host), ONLINE_IP.encode())
        line = status_line("home", row.host, head(OLD_IP, ONLINE_IP)
                           + "Status(Server): ********od " + ONLINE_IP)
        self.assertEqual(self.app.all_texts("home")[-1], line)

    def test_no_request_sooner_than_the_providers_interval_even_when_forced(self):
        row = ROWS[1]  # deSEC: one update a minute
        asked_at = time.time()
        self._answered_run(row, netlab.reply("good"))
        self.lab.route(row.update_host, netlab.reply("good"))
        held = self.run_batch("home", "-f", extra_env=clock_ahead(30))
        self.assertEqual(self.lab.requests(row.update_host), [])
        self.assertEqual(held.stderr, b"")
        text = self.app.all_texts("home")[-1]
        prefix = status_line("home", row.host, head("", ONLINE_IP) + HELD)
        self.assertEqual(text[:len(prefix)], prefix)
        minutes = {time.strftime("%H:%M", time.localtime(t))
                   for t in range(int(asked_at) - 2, int(held.ended) + 62)}
        self.assertIn(text[len(prefix):], minutes)

        self.run_batch("home", "-f", extra_env=clock_ahead(70))
        self.one_request(row.update_host)


if __name__ == "__main__":
    unittest.main(verbosity=2)
