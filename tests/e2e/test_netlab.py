"""The harness itself, checked with the curl tool: if TLS verification, the dropped
address or the refused hosts did not work as they claim, the program's tests
could pass for the wrong reason."""

import os
import shutil
import subprocess
import time
import unittest

from netlab import lab as netlab

CURL_TIMEOUT = 10


def curl(*args):
    started = time.time()
    proc = subprocess.run(["curl", "-sS", "--max-time", str(CURL_TIMEOUT), *args],
                          capture_output=True, timeout=CURL_TIMEOUT + 5)
    return proc.returncode, proc.stdout, time.time() - started


@unittest.skipUnless(shutil.which("curl"), "curl is not installed")
class Harness(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lab = netlab.Lab()

    def setUp(self):
        self.lab.reset()

    def test_environment_leaves_no_way_around_the_lab(self):
        for var in ("SSL_CERT_FILE", "CURL_CA_BUNDLE", "http_proxy", "https_proxy", "HTTP_PROXY",
                    "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"):
            self.assertNotIn(var, os.environ)
        rc, _out, elapsed = curl("http://example.com/")
        self.assertEqual(rc, 6)  # name not resolved
        self.assertLess(elapsed, 2)

    def test_every_host_answers_over_verified_tls_and_plain_http(self):
        for host in netlab.ADDRESSES:
            with self.subTest(host):
                self.lab.route(host, netlab.reply("hello " + host))
                for scheme in ("http", "https"):
                    rc, out, _t = curl(f"{scheme}://{host}/")
                    self.assertEqual((rc, out), (0, ("hello " + host).encode()))
                req = self.lab.requests(host)[-1]
                self.assertEqual((req["scheme"], req["sni"]), ("https", host))

    def test_certificate_for_another_name_fails_verification(self):
        host = netlab.SERVICE_HOSTS[0]
        self.lab.route(host, netlab.reply("x"), cert=netlab.SERVICE_HOSTS[3])
        rc, _out, _t = curl(f"https://{host}/")
        self.assertEqual(rc, 60)
        self.assertEqual(self.lab.requests(host), [])

    def test_refused_and_dropped_hosts(self):
        refused, dropped = netlab.SERVICE_HOSTS[1], netlab.SERVICE_HOSTS[2]
        self.lab.refuse(refused)
        self.lab.drop(dropped)
        rc, _out, elapsed = curl(f"http://{refused}/")
        self.assertEqual(rc, 7)
        self.assertLess(elapsed, 1)
        for url in (f"http://{dropped}/", f"https://{netlab.SILENT_HOST}/"):
            rc, _out, elapsed = curl("--connect-timeout", "1", url)
            self.assertEqual(rc, 28, url)
            self.assertGreaterEqual(elapsed, 0.9)
        self.lab.reset()
        rc, _out, _t = curl(f"http://{refused}/")
        self.assertEqual(rc, 0)

    def test_answers_by_path_raw_bytes_and_hang_up(self):
        host = netlab.PROVIDER_HOSTS[0]
        self.lab.route(host, netlab.reply("any"))
        self.lab.route(host, netlab.raw(b"HTTP/1.0 200 OK\r\n\r\nraw\x00\xff"), path="/raw")
        self.lab.route(host, netlab.hang_up(), path="/gone")
        self.lab.route(host, netlab.reply("moved", status=302, headers={"Location": "/x"}),
                       path="/moved")
        self.lab.route(host, netlab.reply("ab", repeat=600_000), path="/big")
        self.assertEqual(curl(f"http://{host}/other?q=1")[:2], (0, b"any"))
        self.assertEqual(curl(f"http://{host}/raw")[:2], (0, b"raw\x00\xff"))
        self.assertEqual(curl(f"https://{host}/gone")[0], 52)  # empty reply from server
        rc, out, _t = curl("-i", f"http://{host}/moved")
        self.assertTrue(out.startswith(b"HTTP/1.1 302 "), out)
        self.assertIn(b"\r\nLocation: /x\r\n", out)
        self.assertEqual(curl(f"http://{host}/big")[1], b"ab" * 600_000)
        lines = [r["request_line"] for r in self.lab.requests(host)]
        self.assertEqual(lines, ["GET /other?q=1 HTTP/1.1", "GET /raw HTTP/1.1", "GET /gone HTTP/1.1",
                                 "GET /moved HTTP/1.1", "GET /big HTTP/1.1"])

    def test_added_host_names_resolve(self):
        self.lab.add_host("home.dyn.netlab.test", "198.51.100.9")
        out = subprocess.run(["getent", "ahostsv4", "home.dyn.netlab.test"], capture_output=True,
                             text=True).stdout
        self.assertTrue(out.startswith("198.51.100.9 "), out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
