"""IPv6 updates of the real binary in a home network that a router makes: radvd
announces a global prefix, the kernel gives the machine a stable SLAAC address,
a temporary (privacy) one and a default route; beside them stand a ULA, a
deprecated global address, link-local ones and, on the router's end, a
permanent global address. The template's <I6> must get the stable address."""

import os
import unittest

from e2e_support import (DEFAULT_TEMPLATE, OLD_IP, ONLINE_IP, SERVICE, BatchTestCase, head,
                         netlab, pad, query_of, status_line)
from netlab import router as home

HOST = "home.dyn.netlab.test"
DUAL_STACK = DEFAULT_TEMPLATE + "&myip=<I>&myipv6=<I6>"
IPV6_ONLY = DEFAULT_TEMPLATE + "&myipv6=<I6>"
IPV4_ONLY = DEFAULT_TEMPLATE + "&myip=<I>"
ULA = "fd12:3456::5"
DEPRECATED = "2a01:4f8:10:20::dead"  # lower than the SLAAC address: only its state rules it out
OLD_IP6 = "2a01:4f8:10:20::99"
NO_IPV6 = "Status(Client): Keine IPv6-Adresse gefunden!"


ROUTER = None


def setUpModule():
    global ROUTER
    if "PELORUS_BIN" not in os.environ:
        return
    ROUTER = home.HomeRouter()
    ROUTER.start()
    ROUTER.add(ULA + "/64")
    ROUTER.add(DEPRECATED + "/64", "preferred_lft", "0")


def tearDownModule():
    if ROUTER is not None:
        ROUTER.stop()


class Ipv6TestCase(BatchTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.router = ROUTER

    def setUp(self):
        super().setUp()
        self.router.wait_ready()
        self.stable = self.router.stable_address()
        self.lab.route("localhost", netlab.reply("good"))

    def write_cfg(self, template):
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=template, USER="u", PASS="p")

    def ip_files(self):
        """The last-address files under IP/ (not the memo of the proof after an update)."""
        return sorted(f for f in os.listdir(os.path.join(self.app.path, "IP"))
                      if not f.endswith("_dns"))

    def last_ip6(self):
        try:
            with open(self.app.last_ip_path(HOST) + "6", "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def store_last_ip6(self, address):
        with open(self.app.last_ip_path(HOST) + "6", "w") as f:
            f.write(address)


class DualStack(Ipv6TestCase):
    def test_the_network_holds_every_kind_of_address(self):
        # The fixture itself: otherwise the other tests would prove little.
        kinds = {a["local"]: a for a in self.router.addresses()}
        self.assertIsNotNone(self.router.temporary_address())
        self.assertNotEqual(self.router.temporary_address(), self.stable)
        self.assertIn(ULA, kinds)
        self.assertTrue(kinds[DEPRECATED].get("deprecated"))
        self.assertTrue(any(a["local"].startswith("fe80:") for a in kinds.values()))
        self.assertIn(home.ROUTER_ADDRESS,
                      [a["local"] for a in self.router.addresses(home.ROUTER_IF)])
        self.assertEqual(self.router.default_route()["dev"], home.MACHINE_IF)

    def test_update_when_either_address_changed_and_both_stored(self):
        cases = [
            # (last IPv4 file, last IPv6 file, options, update expected)
            (None, None, (), True),               # first run
            (ONLINE_IP, "STABLE", (), False),     # unchanged pair
            (ONLINE_IP, OLD_IP6, (), True),       # a new IPv6 address alone
            (OLD_IP, "STABLE", (), True),         # a new IPv4 address alone
            (ONLINE_IP, "STABLE", ("-f",), True),  # -f forgets both
        ]
        for last4, last6, options, update in cases:
            with self.subTest(last4=last4, last6=last6, options=options):
                self.fresh()
                self.lab.route("localhost", netlab.reply("good"))
                self.write_cfg(DUAL_STACK)
                last6 = self.stable if last6 == "STABLE" else last6
                if last4:
                    self.app.store_last_ip(HOST, last4)
                if last6:
                    self.store_last_ip6(last6)
                result = self.run_batch("home", "-loglevel", "2", *options)

                forced = last4 is None or "-f" in options
                columns = head("" if forced else last4, ONLINE_IP)
                if update:
                    req = self.one_request("localhost")
                    self.assertEqual(query_of(req), [("hostname", HOST), ("myip", ONLINE_IP),
                                                     ("myipv6", self.stable)])
                    self.assertIn("&myipv6=" + self.stable.replace(":", "%3A") + " ",
                                  req["request_line"])
                    outcome = "Status(Server): good"
                else:
                    self.assertEqual(self.lab.events("localhost"), [])
                    outcome = "Status(Client): nochg"
                self.assert_one_record("home", status_line(
                    "home", HOST, columns + outcome + " | IPv6: " + self.stable), result)
                self.assertEqual(self.app.last_ip(HOST), ONLINE_IP.encode())
                self.assertEqual(self.last_ip6(), self.stable.encode())
                self.assertEqual(result.stderr, b"")


class Ipv6Only(Ipv6TestCase):
    def test_updates_with_every_ip_echo_service_unreachable(self):
        self.lab.refuse(*SERVICE)
        self.write_cfg(IPV6_ONLY)
        result = self.run_batch("home")
        req = self.one_request("localhost")
        self.assertEqual(query_of(req), [("hostname", HOST), ("myipv6", self.stable)])
        self.assert_one_record("home", status_line(
            "home", HOST, "Letzte-IP: Force-Update!   | Online-IP: " + " " * 15
            + " | Status(Server): good | IPv6: " + self.stable), result)
        self.assertEqual(self.ip_files(), [HOST + "_ip6"])
        self.assertEqual(result.stderr, b"")

        # The same address again: nothing is sent.
        self.run_batch("home", "-loglevel", "2")
        self.assertEqual(self.lab.events("localhost"), [])
        self.assertTrue(self.app.records("home")[-1][1].endswith(
            "Status(Client): nochg | IPv6: " + self.stable))

    def test_with_ipv4_at_hand_an_ipv4_change_also_sends(self):
        # The provider may take IPv4 from the connection: its change counts.
        self.write_cfg(IPV6_ONLY)
        self.app.store_last_ip(HOST, OLD_IP)
        self.store_last_ip6(self.stable)
        self.run_batch("home")
        self.assertEqual(query_of(self.one_request("localhost")),
                         [("hostname", HOST), ("myipv6", self.stable)])
        self.assertEqual(self.app.last_ip(HOST), ONLINE_IP.encode())


class NoGlobalAddress(Ipv6TestCase):
    def test_a_clear_failure_and_nothing_sent(self):
        cases = [
            # (template, IP-echo asked)
            (DUAL_STACK, True),
            (IPV6_ONLY, False),
        ]
        self.router.links(up=False)
        try:
            # What stays is on a link that is down, or not global.
            self.assertIn(home.ROUTER_ADDRESS,
                          [a["local"] for a in self.router.addresses(home.ROUTER_IF)])
            self.assertIn(ULA, [a["local"] for a in self.router.addresses()])
            for template, echo in cases:
                with self.subTest(template=template):
                    self.fresh()
                    self.lab.route("localhost", netlab.reply("good"))
                    self.write_cfg(template)
                    self.app.store_last_ip(HOST, ONLINE_IP)
                    self.store_last_ip6(OLD_IP6)
                    result = self.run_batch("home")

                    self.assertEqual(self.lab.events("localhost"), [])
                    self.assertEqual(bool(self.lab.events(SERVICE[0])), echo)
                    line = status_line("home", HOST, "Letzte-IP: " + " " * 15 + " | Online-IP: "
                                       + pad(ONLINE_IP if echo else "", 15) + " | " + NO_IPV6)
                    self.assert_one_record("home", line, result)
                    self.assertEqual(result.stderr.decode(), "pelorus: " + line + "\n")
                    # Like a run without an address: the next good run sends.
                    self.assertEqual(self.ip_files(), [])
        finally:
            self.router.links(up=True)


class WithoutPlaceholder(Ipv6TestCase):
    def test_todays_request_record_and_files_whatever_the_ipv6_state(self):
        for links_up in (True, False):
            with self.subTest(links_up=links_up):
                self.fresh()
                self.lab.route("localhost", netlab.reply("good " + ONLINE_IP))
                self.write_cfg(IPV4_ONLY)
                if not links_up:
                    self.router.links(up=False)
                try:
                    result = self.run_batch("home")
                finally:
                    if not links_up:
                        self.router.links(up=True)
                req = self.one_request("localhost")
                self.assertEqual(req["request_line"],
                                 f"GET /update?hostname={HOST}&myip={ONLINE_IP} HTTP/1.1")
                self.assert_one_record("home", status_line(
                    "home", HOST, head("", ONLINE_IP) + "Status(Server): good " + ONLINE_IP),
                    result)
                self.assertEqual(self.ip_files(), [HOST + "_ip"])
                self.assertEqual(self.app.last_ip(HOST), ONLINE_IP.encode())


class NameLookupAaaa(Ipv6TestCase):
    def test_dns_takes_the_last_ipv6_address_from_an_aaaa_lookup(self):
        cases = [
            # (AAAA record or None, update expected)
            ("STABLE", False),
            (OLD_IP6, True),   # the file, holding the stable address, would have said nochg
            (None, True),      # no AAAA record: "::", which no machine has
        ]
        for aaaa, update in cases:
            with self.subTest(aaaa=aaaa):
                self.fresh()
                self.lab.route("localhost", netlab.reply("good"))
                self.lab.add_host(HOST, ONLINE_IP)
                aaaa = self.stable if aaaa == "STABLE" else aaaa
                if aaaa:
                    self.lab.add_host(HOST, aaaa)
                self.write_cfg(DUAL_STACK)
                self.app.store_last_ip(HOST, ONLINE_IP)
                self.store_last_ip6(self.stable)
                result = self.run_batch("home", "-dns", "-loglevel", "2",
                                        unknown_names=() if aaaa else {HOST})

                columns = head(ONLINE_IP, ONLINE_IP, label="NS-Lookup: ")
                if update:
                    self.assertEqual(query_of(self.one_request("localhost"))[2],
                                     ("myipv6", self.stable))
                    outcome = "Status(Server): good"
                else:
                    self.assertEqual(self.lab.events("localhost"), [])
                    outcome = "Status(Client): nochg"
                self.assert_one_record("home", status_line(
                    "home", HOST, columns + outcome + " | IPv6: " + self.stable), result)


if __name__ == "__main__":
    unittest.main(verbosity=2)
