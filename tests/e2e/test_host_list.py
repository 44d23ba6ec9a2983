"""Several host names in one configuration, run by the real binary in batch mode.

Each name is an update of its own at one provider: its own request, last-IP
file, refusal, hold and record; the provider here tells the names apart by the
path their request takes.
"""

import unittest

from e2e_support import (ONLINE_IP, PROVIDER, BatchTestCase, clock_ahead, head, netlab, pad,
                         query_of, status_line)

NAMES = ["a.example.net", "b.example.net", "c.example.net"]
FOURTH = "d.example.net"
PROVIDER_HOST = PROVIDER[2]
TEMPLATE = "https://" + PROVIDER_HOST + "/<H>/upd.php?user=<U>&pwd=<P>"
DYN = "https://<U>:<P>@members.dyndns.org/v3/update?hostname=<H>&myip=<I>"
DUCK = "https://www.duckdns.org/update?domains=<H>&token=<P>&ip=<I>"


class HostList(BatchTestCase):
    def _configure(self, names):
        self.app.write_cfg("home", NAME="home", HOST=" , ".join(names), UURL=TEMPLATE, USER="u",
                           PASS="s3cret", SSL=1)

    def _answer(self, name, body):
        self.lab.route(PROVIDER_HOST, netlab.reply(body), path="/" + name + "/upd.php")

    def _asked(self):
        """The names the last run sent, in the order sent."""
        return [r["path"].split("/")[1] for r in self.lab.requests(PROVIDER_HOST)]

    def _texts(self):
        return self.app.all_texts("home")

    def test_each_name_is_an_update_of_its_own(self):
        self._configure(NAMES)
        for name in NAMES + [FOURTH]:
            self._answer(name, "good")

        first = self.run_batch("home")
        self.assertEqual(self._asked(), NAMES)
        self.assertEqual(first.stderr, b"")
        self.assertEqual(self._texts(), [
            status_line("home", name, head("", ONLINE_IP) + "Status(Server): good")
            for name in NAMES])
        for name in NAMES:
            self.assertEqual(self.app.last_ip(name), ONLINE_IP.encode(), name)

        # Nothing changed: nothing is sent (and, at log level 1, nothing logged).
        self.run_batch("home")
        self.assertEqual(self._asked(), [])
        self.assertEqual(len(self._texts()), 3)

        # One name refused: the other two are delivered, and batch mode tells
        # the refused one alone.
        self._answer(NAMES[1], "badauth")
        refused = self.run_batch("home", "-f", status=1)
        self.assertEqual(self._asked(), NAMES)
        refusal = status_line("home", NAMES[1], head("", ONLINE_IP) + "Status(Server): badauth")
        self.assertEqual(refused.stderr.decode(), "pelorus: " + refusal + "\n")
        self.assertEqual(self._texts()[-3:], [
            status_line("home", NAMES[0], head("", ONLINE_IP) + "Status(Server): good"),
            refusal,
            status_line("home", NAMES[2], head("", ONLINE_IP) + "Status(Server): good")])

        # A fourth name is sent; the refusal is not repeated.
        self._configure(NAMES + [FOURTH])
        added = self.run_batch("home", status=0)
        self.assertEqual(self._asked(), [FOURTH])
        self.assertEqual(added.stderr, b"")
        self.assertEqual(self._texts()[-2:], [
            status_line("home", NAMES[1], head(ONLINE_IP, ONLINE_IP)
                        + "Status(Client): Vom Anbieter abgelehnt, Konfiguration unverändert!"),
            status_line("home", FOURTH, head("", ONLINE_IP) + "Status(Server): good")])

        # A 911 for one name holds that name alone, even against a forced run.
        self._answer(NAMES[1], "good")
        self._answer(NAMES[2], "911")
        self.run_batch("home", "-f", status=1)
        self.assertEqual(self._asked(), NAMES + [FOURTH])
        held = self.run_batch("home", "-f", status=0)
        self.assertEqual(self._asked(), [NAMES[0], NAMES[1], FOURTH])
        self.assertEqual(held.stderr, b"")
        self.assertIn("Status(Client): Anbieter bittet zu warten bis ", self._texts()[-2])
        self.assertIn("| Host: " + NAMES[2], self._texts()[-2])

    def test_batch_mode_tells_each_failed_name(self):
        # The provider knows none of the names (a 404 page): a line on stderr for each.
        self._configure(NAMES)
        result = self.run_batch("home", status=1)
        self.assertEqual(result.stderr.decode().splitlines(), [
            "pelorus: " + status_line("home", name, head("", ONLINE_IP)
                                      + "Status(Server): no route for this host")
            for name in NAMES])


class ListRequests(BatchTestCase):
    """Providers that take several names in one request: dyndns2's hostname=a,b
    answered a line per name in their order, Duck DNS's domains=a,b one word for all."""

    def _configure(self, template, names):
        self.app.write_cfg("home", NAME="home", HOST=", ".join(names), UURL=template, USER="u",
                           PASS="s3cret", SSL=1)

    def _listed(self, host, key):
        """The names of each request the last run sent to `host`."""
        return [dict(query_of(r))[key] for r in self.lab.requests(host)]

    def test_one_request_for_the_names_to_send_judged_line_by_line(self):
        dyn = "members.dyndns.org"
        self._configure(DYN, NAMES)
        self.lab.route(dyn, netlab.reply(f"good {ONLINE_IP}\nnochg {ONLINE_IP}\ngood {ONLINE_IP}\n"))
        first = self.run_batch("home", status=0)
        requests = self.lab.requests(dyn)
        self.assertEqual(self._listed(dyn, "hostname"), [",".join(NAMES)])
        # The commas go as they are; the names, encoded, between them.
        self.assertIn("hostname=" + ",".join(NAMES) + "&", requests[0]["path"])
        self.assertEqual(first.stderr, b"")
        # Each name's record shows its own line.
        self.assertEqual(self.app.all_texts("home"), [
            status_line("home", name, head("", ONLINE_IP) + "Status(Server): " + word + " "
                        + ONLINE_IP)
            for name, word in zip(NAMES, ["good", "nochg", "good"])])
        self.run_batch("home", status=0)
        self.assertEqual(self.lab.requests(dyn), [])

        # A 911 on one line holds that name alone.
        self.lab.route(dyn, netlab.reply(f"good {ONLINE_IP}\n911\ngood {ONLINE_IP}\n"))
        self.run_batch("home", "-f", status=1)
        self.assertEqual(self._listed(dyn, "hostname"), [",".join(NAMES)])
        self.lab.route(dyn, netlab.reply(f"good {ONLINE_IP}\ngood {ONLINE_IP}\n"))
        self.run_batch("home", "-f", status=0)
        self.assertEqual(self._listed(dyn, "hostname"), [NAMES[0] + "," + NAMES[2]])
        self.assertIn("| Host: " + NAMES[1], self.app.all_texts("home")[-2])
        self.assertIn("Anbieter bittet zu warten bis", self.app.all_texts("home")[-2])

        # A reply short of a line: the name without one counts as unanswered,
        # is not stored, and goes out again.
        self.lab.route(dyn, netlab.reply(f"good {ONLINE_IP}\ngood {ONLINE_IP}\n"))
        self.run_batch("home", "-f", "-loglevel", "2", status=1, extra_env=clock_ahead(3600))
        self.assertEqual(self._listed(dyn, "hostname"), [",".join(NAMES)])
        self.assertTrue(self.app.all_texts("home")[-1].endswith(
            "| Host: " + pad(NAMES[2], 20) + " | " + head("", ONLINE_IP)
            + "Status(Server): DynDNS-Server ist Offline!"), self.app.all_texts("home")[-1])
        self.assertIsNone(self.app.last_ip(NAMES[2]))

        # One name to send goes out alone, as a single name does.
        self._configure(DYN, NAMES[:2] + [FOURTH])
        self.lab.route(dyn, netlab.reply(f"good {ONLINE_IP}\n"))
        self.run_batch("home", status=0)
        self.assertEqual(self._listed(dyn, "hostname"), [FOURTH])

    def test_one_word_for_all_counts_for_all(self):
        duck = "www.duckdns.org"
        self._configure(DUCK, NAMES)
        self.lab.route(duck, netlab.reply("KO"))
        refused = self.run_batch("home", status=1)
        self.assertEqual(self._listed(duck, "domains"), [",".join(NAMES)])
        self.assertEqual(refused.stderr.decode().splitlines(), [
            "pelorus: " + status_line("home", name, head("", ONLINE_IP) + "Status(Server): KO")
            for name in NAMES])
        # Refused for all: not repeated for any.
        self.run_batch("home", status=0)
        self.assertEqual(self.lab.requests(duck), [])


if __name__ == "__main__":
    unittest.main()
