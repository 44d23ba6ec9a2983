"""How a batch run finds its public address through the IP-echo services."""

import unittest

from e2e_support import (DEFAULT_TEMPLATE, OLD_IP, ONLINE_IP, SERVICE, SLOWDOWN, USER_AGENT,
                         BatchTestCase, head, netlab, status_line)

HOST = "home.example.net"
FOUND_IP = "198.51.100.4"
TEMPLATE = DEFAULT_TEMPLATE + "&myip=<I>"
SCHEMES = [scheme for scheme, _host, _path in netlab.hosts.IP_SERVICES]


class ServiceFallback(BatchTestCase):
    def _configure(self):
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE, USER="u", PASS="p")
        self.lab.route("localhost", netlab.reply("good"))

    def test_first_usable_answer_wins_and_later_services_are_not_contacted(self):
        html = "<html><body>Current IP Address: 198.51.100.2</body></html>"
        cases = [
            # (name, service 1, service 2 answer, service 3 answer)
            ("s1 dropped", "drop", netlab.reply("198.51.100.2\r\n"), netlab.reply("192.168.1.1")),
            ("s1 refused", "refuse", netlab.reply(html), netlab.reply("10.1.2.3")),
            ("s1 wrong certificate", "cert", netlab.reply(" 198.51.100.2"),
             netlab.reply("172.16.0.1")),
            ("s1 hangs up", netlab.hang_up(),
             netlab.reply(b"", status=302, headers={"Location": "https://api.ipify.org/"}),
             netlab.reply("1.2.3.255")),
        ]
        for name, first, second, third in cases:
            with self.subTest(name):
                self.fresh()
                self._configure()
                if first == "drop":
                    self.lab.drop(SERVICE[0])
                elif first == "refuse":
                    self.lab.refuse(SERVICE[0])
                elif first == "cert":
                    # A valid certificate of the test CA, but for another name.
                    self.lab.route(SERVICE[0], netlab.reply("198.51.100.1"), cert=SERVICE[3])
                else:
                    self.lab.route(SERVICE[0], first)
                self.lab.route(SERVICE[1], second)
                self.lab.route(SERVICE[2], third)
                self.lab.route(SERVICE[3], netlab.reply(FOUND_IP + "\n"))
                self.lab.route(SERVICE[4], netlab.reply("198.51.100.5"))
                result = self.run_batch("home")

                for scheme, service in zip(SCHEMES[1:4], SERVICE[1:4]):
                    req = self.one_request(service)
                    self.assertIn(["User-Agent", USER_AGENT], req["headers"])
                    # One connection for the reachability probe, one for the request, both
                    # on the port of the service's scheme.
                    connects = self.lab.wait_for_events(service, "connect", 2)
                    self.assertEqual([ev["port"] for ev in connects],
                                     [443 if scheme == "https" else 80] * 2, service)
                self.assertEqual(self.lab.events(SERVICE[4]), [], "service 5 contacted")
                answered = isinstance(first, dict)
                self.assertEqual(len(self.lab.requests(SERVICE[0])), 1 if answered else 0)
                self.assertEqual(self.one_request("localhost")["path"],
                                 f"/update?hostname={HOST}&myip={FOUND_IP}")
                self.assertEqual(self.app.last_ip(HOST), FOUND_IP.encode())
                self.assert_one_record("home", status_line(
                    "home", HOST, head("", FOUND_IP) + "Status(Server): good"), result)
                if first == "drop":
                    # The probe of the dropped service waits out its 3000 ms.
                    self.assertGreaterEqual(result.elapsed, 2.9)
                    self.assertLess(result.elapsed, 3 + 5 * SLOWDOWN)
                else:
                    self.assertLess(result.elapsed, 2.5 * SLOWDOWN)

    def test_accepted_answers_of_service_1(self):
        cases = [
            (netlab.reply(ONLINE_IP + "\n"), ONLINE_IP),
            (netlab.reply(ONLINE_IP, status=404), ONLINE_IP),
            (netlab.reply("172.32.0.1"), "172.32.0.1"),
            (netlab.reply("100.128.0.1"), "100.128.0.1"),
        ]
        for answer, address in cases:
            with self.subTest(address=address, status=answer["status"]):
                self.fresh()
                self._configure()
                self.lab.route(SERVICE[0], answer)
                self.run_batch("home")
                for service in SERVICE[1:]:
                    self.assertEqual(self.lab.events(service), [], f"{service} contacted")
                self.assertEqual(self.one_request("localhost")["path"],
                                 f"/update?hostname={HOST}&myip={address}")
                self.assertEqual(self.app.last_ip(HOST), address.encode())


    def test_answers_no_machine_is_reached_under_mean_ask_the_next_service(self):
        self._configure()
        # Carrier-grade NAT's shared space, link-local, benchmarking, multicast.
        for service, address in zip(SERVICE[:4], ["100.64.0.1", "169.254.7.7", "198.18.0.1",
                                                  "224.0.0.251"]):
            self.lab.route(service, netlab.reply(address))
        self.lab.route(SERVICE[4], netlab.reply(FOUND_IP))
        self.run_batch("home")
        for service in SERVICE:
            self.assertEqual([r["scheme"] for r in self.lab.requests(service)], ["https"])
        self.assertEqual(self.one_request("localhost")["path"],
                         f"/update?hostname={HOST}&myip={FOUND_IP}")
        self.assertEqual(self.app.last_ip(HOST), FOUND_IP.encode())


class NoService(BatchTestCase):
    def test_no_address_anywhere_is_logged_and_forgets_the_last_ip(self):
        cases = [
            ("all refused", {s: "refuse" for s in SERVICE}),
            ("no usable answer", {
                SERVICE[0]: netlab.hang_up(),
                SERVICE[1]: netlab.reply(""),
                SERVICE[2]: netlab.reply("no address here"),
                SERVICE[3]: netlab.reply("10.0.0.1"),
                SERVICE[4]: "refuse",
            }),
        ]
        for name, behaviour in cases:
            with self.subTest(name):
                self.fresh()
                self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE, USER="u",
                                   PASS="p")
                self.app.store_last_ip(HOST, OLD_IP)
                self.lab.route("localhost", netlab.reply("good"))
                for service, what in behaviour.items():
                    if what == "refuse":
                        self.lab.refuse(service)
                    else:
                        self.lab.route(service, what)
                # Default log level: a failure is logged all the same.
                result = self.run_batch("home")
                self.assertEqual(self.lab.events("localhost"), [])
                self.assertIsNone(self.app.last_ip(HOST))
                self.assert_one_record("home", status_line(
                    "home", HOST, "Letzte-IP: " + " " * 15 + " | Online-IP: " + " " * 15
                    + " | Status(Client): Keine Internetverbindung!"), result)
                self.assertLess(result.elapsed, 5 * SLOWDOWN)

    def test_a_resolver_that_never_answers_costs_each_probe_its_3_seconds(self):
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE, USER="u", PASS="p")
        self.app.store_last_ip(HOST, OLD_IP)
        # Every lookup would wait out the resolver's 30 s.
        self.lab.swallow_dns(*SERVICE)
        result = self.run_batch("home", unknown_names=set(SERVICE))
        self.assertGreaterEqual(result.elapsed, 14.5)
        self.assertLess(result.elapsed, 15 + 5 * SLOWDOWN)
        self.assertEqual(self.lab.events(kind="request"), [])
        self.assertIsNone(self.app.last_ip(HOST))
        self.assert_one_record("home", status_line(
            "home", HOST, "Letzte-IP: " + " " * 15 + " | Online-IP: " + " " * 15
            + " | Status(Client): Keine Internetverbindung!"), result)


if __name__ == "__main__":
    unittest.main(verbosity=2)
