"""Updates over RFC 2136, by the real binary in batch mode against a real BIND 9
(bind_servers.py) authoritative for dyn.example: the records really change, a
key the server refuses is not tried again with the same addresses, and a
server that is down is an offline provider whose update goes out once it is
back, and an accepted update is followed by its proof at the zone's servers.
"""

import os
import unittest

import bind_servers as bind
from e2e_support import ONLINE_IP, BatchTestCase, head, status_line
from netlab import router as home

TEMPLATE = f"dns://{bind.NS1}:{bind.UPDATE_PORT}/{bind.ZONE}?a=<I>&ttl=60"
BOTH = (f"dns://{bind.NS1}:{bind.UPDATE_PORT}/{bind.ZONE}?a=<I>&aaaa=<I6>&ttl=60"
        "&alg=hmac-sha512")
REFUSED_BEFORE = "Status(Client): Vom Anbieter abgelehnt, Konfiguration unverändert!"
OFFLINE = "Status(Server): DynDNS-Server ist Offline!"
# What the system resolver (the lab's stub: no such name) may be asked about the
# zone once an accepted update is checked at the zone's servers.
ZONE_NAMES = ("", "example", bind.ZONE)

SERVERS = None
ROUTER = None


def setUpModule():
    global SERVERS, ROUTER
    if "PELORUS_BIN" not in os.environ:
        return
    SERVERS = bind.BindServers().start()
    ROUTER = home.HomeRouter()
    ROUTER.start()


def tearDownModule():
    if ROUTER is not None:
        ROUTER.stop()
    if SERVERS is not None:
        SERVERS.close()


class DnsUpdate(BatchTestCase):
    def configure(self, host, template=TEMPLATE, key=bind.SHA256, secret=None):
        self.app.write_cfg("home", NAME="home", HOST=host, UURL=template, USER=key.name,
                           PASS=secret or key.secret)

    def run_home(self, host, status=None):
        return self.run_batch("home", unknown_names=ZONE_NAMES + (host,), status=status)

    def update_texts(self):
        """The records of the updates, without those of the proof that follows one."""
        return self.app.all_texts("home")

    def test_the_records_really_change_and_an_unchanged_run_sends_nothing(self):
        ns1 = SERVERS[0]
        host = "a.dyn.example"
        self.configure(host)
        before = ns1.update_messages(bind.SHA256.name)
        self.run_home(host, status=0)
        self.assertEqual(bind.dig(ns1, host, "A"), [ONLINE_IP])
        self.assertEqual(self.update_texts(), [
            status_line("home", host, head("", ONLINE_IP) + "Status(Server): NOERROR")])
        self.assertEqual(self.app.last_ip(host), ONLINE_IP.encode())

        # Both records in one message, under another algorithm; the A record of
        # the first run stays as it is, the AAAA record is the machine's stable address.
        ROUTER.wait_ready()
        stable = ROUTER.stable_address()
        host = "b.dyn.example"
        self.configure(host, BOTH, bind.SHA512)
        self.run_home(host, status=0)
        self.assertEqual((bind.dig(ns1, host, "A"), bind.dig(ns1, host, "AAAA")),
                         ([ONLINE_IP], [stable]))
        self.assertEqual(self.update_texts()[-1], status_line(
            "home", host, head("", ONLINE_IP) + f"Status(Server): NOERROR | IPv6: {stable}"))

        # Nothing changed: no message.
        sent = ns1.update_messages(bind.SHA512.name)
        self.run_home(host, status=0)
        self.assertEqual(ns1.update_messages(bind.SHA512.name), sent)
        self.assertEqual(ns1.update_messages(bind.SHA256.name), before + 1)

    def test_a_key_the_server_refuses_is_not_tried_again(self):
        ns1 = SERVERS[0]
        cases = [
            # Known to the server, granted nothing.
            ("c.dyn.example", bind.STRANGER, None, "REFUSED"),
            # A name the server has no key of, and the right name with a wrong secret.
            ("d.dyn.example", bind.Key("nobody", "hmac-sha256", bind.SHA256.secret), None,
             "NOTAUTH (TSIG BADKEY)"),
            ("e.dyn.example", bind.SHA256, bind.STRANGER.secret, "NOTAUTH (TSIG BADSIG)"),
        ]
        for host, key, secret, answer in cases:
            with self.subTest(answer):
                self.fresh()
                self.configure(host, key=key, secret=secret)
                before = ns1.update_messages(key.name)
                refused = self.run_home(host, status=1)
                line = status_line("home", host, head("", ONLINE_IP) + "Status(Server): " + answer)
                self.assertEqual(self.update_texts(), [line])
                # Told on stderr, as a refused provider's record is.
                self.assertEqual(refused.stderr.decode(), "pelorus: " + line + "\n")
                self.assertEqual(bind.dig(ns1, host, "A"), [])
                asked = ns1.update_messages(key.name)
                self.assertGreater(asked, before)

                again = self.run_home(host, status=0)
                self.assertEqual(again.stderr, b"")
                self.assertEqual(self.update_texts()[-1], status_line(
                    "home", host, "Letzte-IP: " + ONLINE_IP.ljust(15) + " | Online-IP: "
                    + ONLINE_IP.ljust(15) + " | " + REFUSED_BEFORE))
                self.assertEqual(ns1.update_messages(key.name), asked,
                                 "sent again")
                self.assertNotIn((secret or key.secret).encode(), self.app.log_bytes("home"))

    def test_an_update_is_followed_by_its_proof_at_the_zones_servers(self):
        host = "g.dyn.example"
        # ns2 would take the change from ns1 by a zone transfer; here it is given it.
        bind.nsupdate(SERVERS[1], host, ONLINE_IP)
        self.configure(host)
        with bind.resolver_at(bind.NS1):
            self.run_home(host, status=0)
        texts = self.app.all_texts("home", proofs=True)
        self.assertEqual(len(texts), 2, texts)
        self.assertEqual(texts[0], status_line(
            "home", host, head("", ONLINE_IP) + "Status(Server): NOERROR"))
        proof = status_line("home", host, head(ONLINE_IP, ONLINE_IP) + "Status(DNS): ")
        self.assertTrue(texts[1].startswith(proof), texts[1])
        # Within the run's 3 s: both servers answer the address already.
        self.assertRegex(texts[1][len(proof):], r"^bestätigt nach [0-3] s$")

    def test_a_stopped_server_is_offline_and_a_later_run_sends(self):
        ns1 = SERVERS[0]
        host = "f.dyn.example"
        self.configure(host)
        ns1.stop()
        self.addCleanup(ns1.start)
        offline = self.run_home(host, status=1)
        line = status_line("home", host, head("", ONLINE_IP) + OFFLINE)
        self.assertEqual(self.update_texts(), [line])
        self.assertEqual(offline.stderr.decode(), "pelorus: " + line + "\n")
        self.assertIsNone(self.app.last_ip(host))
        # The server gives up at once (nothing listens): no waiting out the limit.
        self.assertLess(offline.elapsed, 5 * bind.SLOWDOWN)

        ns1.start()
        self.run_home(host, status=0)
        self.assertEqual(bind.dig(ns1, host, "A"), [ONLINE_IP])
        self.assertEqual(self.update_texts()[-1],
                         status_line("home", host, head("", ONLINE_IP) + "Status(Server): NOERROR"))


if __name__ == "__main__":
    unittest.main()
