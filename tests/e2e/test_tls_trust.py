"""Which servers a run trusts: verification stays strict, whichever way the CAs are found.

The program looks CAs up one by one in the system's hashed folder (or SSL_CERT_DIR)
instead of parsing the whole bundle; the lab trusts its CA in both places.
"""

import os
import shutil
import tempfile
import unittest

from e2e_support import (DEFAULT_TEMPLATE, OLD_IP, ONLINE_IP, PROVIDER, SERVICE, TEMPLATE,
                         BatchTestCase, head, netlab, status_line)

HOST = "home.ddnss.de"
HASHED = "/etc/ssl/certs"
BUNDLE = os.path.join(HASHED, "ca-certificates.crt")


class Verification(BatchTestCase):
    def _prepare(self):
        self.fresh()
        self.app.write_cfg("home", NAME="home", HOST=HOST, UURL=TEMPLATE[2], USER="u", PASS="p",
                           SSL=1)
        self.app.store_last_ip(HOST, OLD_IP)
        self.lab.route(SERVICE[1], netlab.reply("198.51.100.77"))

    def _expect(self, online_ip, status, result):
        self.assert_one_record("home", status_line(
            "home", HOST, head(OLD_IP, online_ip) + "Status(Server): " + status), result)

    def test_a_certificate_of_an_unknown_ca_or_for_another_host_is_refused(self):
        for name, cert in [("unknown CA", "untrusted-{}"), ("another host", PROVIDER[0])]:
            with self.subTest(name):
                self._prepare()
                self.lab.route(SERVICE[0], netlab.reply(ONLINE_IP), cert=cert.format(SERVICE[0]))
                self.lab.route(PROVIDER[2], netlab.reply("good"), cert=cert.format(PROVIDER[2]))
                result = self.run_batch("home")
                # Service 1 never got to its request; service 2 gave the address.
                self.assertEqual(self.lab.requests(SERVICE[0]), [])
                self.assertEqual(self.lab.requests(PROVIDER[2]), [])
                self._expect("198.51.100.77", "DynDNS-Server ist Offline!", result)

    def test_cas_are_found_in_the_hashed_folder_without_the_bundle(self):
        self._prepare()
        self.lab.route(PROVIDER[2], netlab.reply("good"))
        saved = tempfile.mktemp()
        shutil.copy(BUNDLE, saved)
        try:
            # A bundle that holds no certificate at all fails every client that
            # loads it; a run that never reads it does not notice.
            with open(BUNDLE, "wb") as f:
                f.write(b"not a certificate\n")
            result = self.run_batch("home")
        finally:
            shutil.copy(saved, BUNDLE)
            os.unlink(saved)
        self.assertEqual(len(self.lab.requests(SERVICE[0])), 1)
        self._expect(ONLINE_IP, "good", result)

    def test_ssl_cert_dir_names_the_hashed_folder(self):
        cases = [
            # (name, folder contents, address found, provider reached)
            # Every echo service is asked over HTTPS, so none gives an address.
            ("hashed folder without the lab's CA", "system", None, False),
            ("folder without hash links: the bundle is used", "empty", ONLINE_IP, True),
        ]
        for name, contents, online_ip, reached in cases:
            with self.subTest(name):
                self._prepare()
                self.lab.route(PROVIDER[2], netlab.reply("good"))
                folder = tempfile.mkdtemp(dir=self.root)
                if contents == "system":
                    for entry in os.listdir(HASHED):
                        target = os.path.realpath(os.path.join(HASHED, entry))
                        if entry.endswith(".0") and "netlab" not in target:
                            os.symlink(target, os.path.join(folder, entry))
                result = self.run_batch("home", extra_env={"SSL_CERT_DIR": folder})
                if online_ip is None:
                    self.assertEqual(self.lab.requests(), [])
                    self.assert_one_record("home", status_line(
                        "home", HOST, "Letzte-IP: " + " " * 15 + " | Online-IP: " + " " * 15
                        + " | Status(Client): Keine Internetverbindung!"), result)
                else:
                    self._expect(online_ip, "good" if reached else "DynDNS-Server ist Offline!",
                                 result)


if __name__ == "__main__":
    unittest.main(verbosity=2)
