"""Cloudflare through its API, by the real binary in batch mode against a fake
of the API (cloudflare_fake.py) that answers on api.cloudflare.com's own name:
the zone found from the host name's parents, only the address changed, a
missing record created, the ids kept so that a later run needs one request,
a refusal not repeated, a rate limit held, AAAA records, and the token kept
out of every file the run writes.
"""

import os
import subprocess
import unittest

from cloudflare_fake import ADDRESS, API_HOST, INVALID_TOKEN, RATE_LIMITED, FakeCloudflare
from e2e_support import (OLD_IP, ONLINE_IP, SERVICE, BatchTestCase, clock_ahead, head, netlab,
                         status_line)
from netlab import router as home

HOST = "home.lan.example.org"  # its zone is example.org, two labels up
TEMPLATE = "cloudflare://<H>?a=<I>"
BOTH = "cloudflare://<H>?a=<I>&aaaa=<I6>"
TOKEN = "Yq3-cf_T0ken.for-tests_0123456789abcdef"
NEW_IP = "203.0.113.9"
OLD_IP6 = "2a01:4f8:10:20::99"
BASE = "/client/v4"
HELD = "Status(Client): Anbieter bittet zu warten bis "
REFUSED = "Status(Client): Vom Anbieter abgelehnt, Konfiguration unverändert!"

ROUTER = None


def setUpModule():
    global ROUTER
    if "PELORUS_BIN" not in os.environ:
        return
    ROUTER = home.HomeRouter()
    ROUTER.start()


def tearDownModule():
    if ROUTER is not None:
        ROUTER.stop()


class Cloudflare(BatchTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.api = FakeCloudflare(cls.lab)

    @classmethod
    def tearDownClass(cls):
        cls.api.close()
        super().tearDownClass()

    def fresh(self):
        app = super().fresh()
        self.api.clear()
        self.api.install()
        self.api.allow(TOKEN)
        self.zone = self.api.add_zone("example.org")
        self.api.add_zone("lan.example.net")  # a zone of the same account that is not it
        return app

    def configure(self, template=TEMPLATE, token=TOKEN):
        # No USER: the token alone authorises.
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=template, PASS=token, SSL=1)

    def run_home(self, ahead=0):
        self.api.requests.clear()
        return self.run_batch("home", extra_env=clock_ahead(ahead) if ahead else None)

    def asked(self):
        """The requests of the last run as (method, path, query)."""
        return [(r["method"], r["path"], r["query"]) for r in self.api.requests]

    def last_text(self):
        return self.app.all_texts("home")[-1]

    def ids_file(self):
        return os.path.join(self.app.path, "IP", HOST + "_cloudflare")

    def zone_lookups(self):
        return [("GET", BASE + "/zones", {"name": name})
                for name in (HOST, "lan.example.org", "example.org")]

    def records_path(self, record_id=None):
        path = f"{BASE}/zones/{self.zone}/dns_records"
        return path + "/" + record_id if record_id else path

    def test_an_existing_record_gets_the_address_alone_and_later_runs_need_one_request(self):
        self.fresh()
        self.configure()
        record = self.api.add_record(self.zone, "A", HOST, OLD_IP, ttl=300, proxied=True,
                                     comment="the router")
        other = self.api.add_record(self.zone, "A", "www.example.org", OLD_IP)
        self.app.store_last_ip(HOST, OLD_IP)
        run = self.run_home()
        self.assertEqual(run.stderr, b"")
        self.assertEqual(self.asked(), self.zone_lookups() + [
            ("GET", self.records_path(), {"type": "A", "name": HOST}),
            ("PATCH", self.records_path(record["id"]), {})])
        self.assertEqual(self.api.requests[-1]["body"], {"content": ONLINE_IP})
        for request in self.api.requests:
            self.assertEqual(request["headers"]["Authorization"], "Bearer " + TOKEN)
        self.assertEqual((record["content"], record["ttl"], record["proxied"], record["comment"]),
                         (ONLINE_IP, 300, True, "the router"))
        self.assertEqual(other["content"], OLD_IP)
        self.assertEqual(self.app.all_texts("home"), [status_line(
            "home", HOST, head(OLD_IP, ONLINE_IP)
            + f"Status(Server): A {HOST} set to {ONLINE_IP}")])
        self.assertEqual(self.app.last_ip(HOST), ONLINE_IP.encode())
        with open(self.ids_file()) as f:
            self.assertEqual(f.read(), f"host {HOST}\nzone {self.zone}\nA {record['id']}\n")

        # The same address again: nothing goes to the API.
        run = self.run_home()
        self.assertEqual((run.stderr, self.asked()), (b"", []))

        # A new one: the kept ids make it one request.
        self.lab.route(SERVICE[0], netlab.reply(NEW_IP))
        run = self.run_home()
        self.assertEqual(run.stderr, b"")
        self.assertEqual(self.asked(), [("PATCH", self.records_path(record["id"]), {})])
        self.assertEqual(record["content"], NEW_IP)
        self.assertEqual(self.app.last_ip(HOST), NEW_IP.encode())

    def test_a_name_without_a_record_of_the_type_gets_one(self):
        self.fresh()
        self.configure()
        self.api.add_record(self.zone, "AAAA", HOST, OLD_IP6)  # another type: left alone
        run = self.run_home()
        self.assertEqual(run.stderr, b"")
        self.assertEqual(self.asked(), self.zone_lookups() + [
            ("GET", self.records_path(), {"type": "A", "name": HOST}),
            ("POST", self.records_path(), {})])
        self.assertEqual(self.api.requests[-1]["body"], {"type": "A", "name": HOST,
                                                         "content": ONLINE_IP, "ttl": 1,
                                                         "proxied": False})
        self.assertEqual([r["content"] for r in self.api.records_of(HOST, "A")], [ONLINE_IP])
        self.assertEqual([r["content"] for r in self.api.records_of(HOST, "AAAA")], [OLD_IP6])
        self.assertEqual(self.last_text(), status_line(
            "home", HOST, head("", ONLINE_IP) + f"Status(Server): A {HOST} created with {ONLINE_IP}"))

    def test_a_wrong_token_is_refused_once_until_the_configuration_changes(self):
        self.fresh()
        self.configure(token="not-the-token-42")
        self.app.store_last_ip(HOST, OLD_IP)
        run = self.run_home()
        line = self.last_text()
        self.assertEqual(run.stderr.decode(), "pelorus: " + line + "\n")
        self.assertEqual(line, status_line(
            "home", HOST, head(OLD_IP, ONLINE_IP) + "Status(Server): Cloudflare refused to list "
            "the zones: Invalid API Token (1000). The API token is not valid"))
        self.assertEqual(len(self.asked()), 1)

        run = self.run_home()
        self.assertEqual((run.stderr, self.asked()), (b"", []))
        self.assertTrue(self.last_text().endswith(REFUSED), self.last_text())

        self.configure()  # the right token
        self.api.add_record(self.zone, "A", HOST, OLD_IP)
        run = self.run_home()
        self.assertEqual(run.stderr, b"")
        self.assertTrue(self.last_text().endswith(f"A {HOST} set to {ONLINE_IP}"))
        self.assertFalse(os.path.exists(os.path.join(self.app.path, "IP", HOST + "_refused")))

    def test_a_token_that_cannot_read_zones_is_told_the_permission_it_lacks(self):
        self.fresh()
        self.api.allow(TOKEN, zone_read=False)
        self.configure()
        run = self.run_home()
        self.assertIn("it needs the permission Zone > Zone > Read", run.stderr.decode())
        self.assertEqual(len(self.asked()), 3)

    def test_a_template_that_is_no_request_refuses_and_an_unreachable_api_is_offline(self):
        self.fresh()
        self.configure("cloudflare://<H>?a=<I>&type=MX")
        run = self.run_home()
        self.assertEqual(self.asked(), [])
        self.assertEqual(run.stderr.decode(), "pelorus: " + status_line(
            "home", HOST, head("", ONLINE_IP) + "Status(Server): the cloudflare:// template names "
            "a setting twice or one not among a, aaaa, ttl and proxied") + "\n")

        self.fresh()
        self.configure()
        self.api.add_record(self.zone, "A", HOST, OLD_IP)
        subprocess.run(["nft", "add", "element", "inet", netlab.NFT_TABLE, "refused",
                        "{", ADDRESS, "}"], check=True)
        run = self.run_home()
        offline = status_line("home", HOST, head("", ONLINE_IP)
                              + "Status(Server): DynDNS-Server ist Offline!")
        self.assertEqual(run.stderr.decode(), "pelorus: " + offline + "\n")
        self.assertIsNone(self.app.last_ip(HOST))
        self.assertFalse(os.path.exists(self.ids_file()))

    def test_a_rate_limit_holds_the_api_and_the_update_goes_out_after_it(self):
        self.fresh()
        self.configure()
        record = self.api.add_record(self.zone, "A", HOST, OLD_IP)
        self.app.store_last_ip(HOST, OLD_IP)
        self.api.answer_next(RATE_LIMITED, [("Retry-After", "120")])
        run = self.run_home()
        line = self.last_text()
        self.assertEqual(run.stderr.decode(), "pelorus: " + line + "\n")
        self.assertIn("Status(Server): Cloudflare asks to try later (list the zones): Please wait",
                      line)
        self.assertEqual(self.app.last_ip(HOST), OLD_IP.encode())
        with open(os.path.join(self.app.path, "IP", HOST + "_hold")) as f:
            self.assertTrue(f.read().endswith("\n" + API_HOST + "\n"))

        run = self.run_home()
        self.assertEqual((run.stderr, self.asked()), (b"", []))
        self.assertIn(HELD, self.last_text())

        run = self.run_home(ahead=300)
        self.assertEqual(run.stderr, b"")
        self.assertEqual(record["content"], ONLINE_IP)
        self.assertEqual(self.app.last_ip(HOST), ONLINE_IP.encode())

    def test_aaaa_records_get_the_machines_stable_ipv6_address(self):
        ROUTER.wait_ready()
        stable = ROUTER.stable_address()
        self.fresh()
        self.configure(BOTH)
        a = self.api.add_record(self.zone, "A", HOST, OLD_IP)
        aaaa = [self.api.add_record(self.zone, "AAAA", HOST, OLD_IP6, proxied=True)
                for _ in range(2)]
        run = self.run_home()
        self.assertEqual(run.stderr, b"")
        self.assertEqual([r["content"] for r in [a] + aaaa], [ONLINE_IP, stable, stable])
        self.assertTrue(all(r["proxied"] for r in aaaa))
        self.assertEqual(self.last_text(), status_line(
            "home", HOST, head("", ONLINE_IP) + f"Status(Server): A {HOST} set to {ONLINE_IP}; "
            f"AAAA {HOST} set to {stable} (2 records) | IPv6: {stable}"))
        with open(self.app.last_ip_path(HOST) + "6") as f:
            self.assertEqual(f.read(), stable)

    def test_the_token_is_in_no_file_the_run_writes(self):
        self.fresh()
        self.configure()
        self.api.add_record(self.zone, "A", HOST, OLD_IP)
        outputs = []
        # An error that echoes the token, a rate limit, a refusal, an update.
        for answer in [((400, [{"code": 9000, "message": f"bad header Bearer {TOKEN}"}]), []),
                       (RATE_LIMITED, [("Retry-After", "1")]), (INVALID_TOKEN, []), None]:
            if answer:
                self.api.answer_next(*answer)
            self.app.store_last_ip(HOST, OLD_IP)
            for name in ("_refused", "_hold"):
                path = os.path.join(self.app.path, "IP", HOST + name)
                if os.path.exists(path):
                    os.unlink(path)
            run = self.run_home()
            outputs += [run.stdout, run.stderr]
        self.assertIn("bad header Bearer ********", self.app.all_texts("home")[0])
        self.assertTrue(self.last_text().endswith(f"set to {ONLINE_IP}"), self.last_text())
        written = []
        for folder, _dirs, files in os.walk(self.app.path):
            for file in files:
                path = os.path.join(folder, file)
                if path in (self.app.exe, os.path.join(self.app.path, "home.cfg")):
                    continue
                written.append(os.path.relpath(path, self.app.path))
                with open(path, "rb") as f:
                    self.assertNotIn(TOKEN.encode(), f.read(), path)
        self.assertIn(os.path.join("IP", HOST + "_cloudflare"), written)
        for output in outputs:
            self.assertNotIn(TOKEN.encode(), output)


if __name__ == "__main__":
    unittest.main()
