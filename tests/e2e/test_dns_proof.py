"""The proof that follows an update, by the real binary in batch and watch mode,
asked of two real BIND 9 servers of dyn.example (bind_servers.py) found through
the system resolver. A fake HTTP provider answers "good"; the test then changes
the record as a provider's back end would (nsupdate): at once, late, on one
server later than on the other, or never.
"""

import os
import re
import signal
import subprocess
import time
import unittest

import bind_servers as bind
from e2e_support import (ONLINE_IP, PROVIDER, SLOWDOWN, BatchTestCase, clock_ahead, head, netlab,
                         status_line)

PROVIDER_HOST = PROVIDER[2]
TEMPLATE = "https://" + PROVIDER_HOST + "/upd.php?user=<U>&pwd=<P>&host=<H>&ip=<I>"
OLD_IP = "198.51.100.1"
CONFIRMED = re.compile(r"Status\(DNS\): bestätigt nach (\d+) s$")
LAG = 5  # seconds the second server is behind the first

SERVERS = None
RESOLVER = None


def setUpModule():
    global SERVERS, RESOLVER
    if "PELORUS_BIN" not in os.environ:
        return
    SERVERS = bind.BindServers(2).start()
    # The system resolver finds the zone's NS set (and the glue) at ns1.
    RESOLVER = bind.point_resolver(bind.NS1)


def tearDownModule():
    if RESOLVER is not None:
        bind.restore_resolver(RESOLVER)
    if SERVERS is not None:
        SERVERS.close()


def publish(host, address, servers=(bind.NS1, bind.NS2), delay=0):
    """The provider's back end: the record changes at these servers (later, with `delay`)."""
    return [bind.nsupdate(server, host, address, delay=delay) for server in servers]


def confirmed_after(text):
    """N of a record "... Status(DNS): bestätigt nach N s", None for any other."""
    m = CONFIRMED.search(text)
    return int(m.group(1)) if m else None


class Proof(BatchTestCase):
    def configure(self, host):
        self.host = host
        self.app.write_cfg("home", NAME="home", HOST=host, UURL=TEMPLATE, USER="u", PASS="p",
                           SSL=1)
        publish(host, OLD_IP)
        self.app.store_last_ip(host, OLD_IP)

    def proof_line(self, status):
        """The proof's record: the address sent in both columns, then its status."""
        return status_line("home", self.host, head(ONLINE_IP, ONLINE_IP) + status)

    def proof_texts(self):
        return [t for t in self.app.all_texts("home", proofs=True) if "| Status(DNS): " in t]

    def environment(self, extra_env=None):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.app.home,
               "TMPDIR": self.app.tmp, "LANG": "C.UTF-8"}
        for name in ("TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(extra_env or {})
        return env

    def launch(self, *args):
        proc = subprocess.Popen([self.app.exe, *args], cwd=self.app.path,
                                env=self.environment(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc

    def wait_request(self):
        """The provider's request, once it has arrived."""
        found = self.lab.wait_for_events(PROVIDER_HOST, "request", 1, 60 * SLOWDOWN)
        self.assertEqual(len(found), 1, "no request reached the provider")
        return found[0]

    def wait_proof_record(self, timeout):
        deadline = time.monotonic() + timeout
        while not self.proof_texts() and time.monotonic() < deadline:
            time.sleep(0.05)
        texts = self.proof_texts()
        self.assertTrue(texts, "no proof record")
        return texts

    def test_published_before_the_reply_is_confirmed_in_the_run(self):
        self.configure("now.dyn.example")
        # The provider publishes while it answers: the reply comes once the record is changed.
        self.lab.route(PROVIDER_HOST, netlab.delay(3 * SLOWDOWN, netlab.reply("good")))
        self.lab.clear_log()
        proc = self.launch("-b", "-c", "home")
        self.wait_request()
        publish(self.host, ONLINE_IP)
        _out, err = proc.communicate(timeout=60)
        self.assertEqual((proc.returncode, err), (0, b""))
        texts = self.app.all_texts("home", proofs=True)
        self.assertEqual(len(texts), 2, texts)
        self.assertEqual(texts[0], status_line("home", self.host, head(OLD_IP, ONLINE_IP)
                                               + "Status(Server): good"))
        seconds = confirmed_after(texts[1])
        self.assertEqual(texts[1], self.proof_line(f"Status(DNS): bestätigt nach {seconds} s"))
        # The reply is kept to the second: at most one more than the round at once.
        self.assertLessEqual(seconds, 1 + SLOWDOWN)

    def test_never_published_is_pending_then_not_confirmed_once_then_confirmed(self):
        self.configure("never.dyn.example")
        self.lab.route(PROVIDER_HOST, netlab.reply("good"))
        first = self.run_batch("home", status=0)
        self.assertEqual(first.stderr, b"")
        self.assertEqual(self.proof_texts(), [self.proof_line("Status(DNS): ausstehend")])
        # The run asked for its 3 s, and no longer than a query more.
        self.assertGreaterEqual(first.elapsed, 3)
        self.assertLess(first.elapsed, 3 + 2 + 5 * SLOWDOWN)

        # 16 minutes on, the next run (nothing to send) asks once more: not confirmed,
        # with what each server still answers, in the log and on stderr; no request.
        late = self.run_batch("home", extra_env=clock_ahead(16 * 60), status=1)
        self.assertEqual(self.lab.requests(PROVIDER_HOST), [])
        texts = self.proof_texts()
        self.assertEqual(len(texts), 2, texts)
        head_text = self.proof_line("Status(DNS): nicht bestätigt; ")
        self.assertTrue(texts[1].startswith(head_text), texts[1])
        self.assertEqual(sorted(texts[1][len(head_text):].split("; ")), [
            f"ns1.{bind.ZONE} ({bind.NS1}): A {OLD_IP}",
            f"ns2.{bind.ZONE} ({bind.NS2}): A {OLD_IP}"])
        self.assertEqual(late.stderr.decode(), "pelorus: " + texts[1] + "\n")

        # Told once: a run after that, the record still old, adds nothing.
        again = self.run_batch("home", extra_env=clock_ahead(17 * 60), status=0)
        self.assertEqual(again.stderr, b"")
        self.assertEqual(len(self.proof_texts()), 2)

        # Published at last: the next run confirms it, counted from the reply.
        publish(self.host, ONLINE_IP)
        later = self.run_batch("home", extra_env=clock_ahead(18 * 60), status=0)
        self.assertEqual(later.stderr, b"")
        self.assertEqual(self.lab.requests(PROVIDER_HOST), [])
        texts = self.proof_texts()
        self.assertEqual(len(texts), 3, texts)
        seconds = confirmed_after(texts[2])
        self.assertEqual(texts[2], self.proof_line(f"Status(DNS): bestätigt nach {seconds} s"))
        self.assertGreaterEqual(seconds, 18 * 60)
        self.assertLess(seconds, 18 * 60 + first.elapsed + 60)

        # Confirmed: an unchanged run asks no more.
        self.run_batch("home", extra_env=clock_ahead(19 * 60), status=0)
        self.assertEqual(len(self.proof_texts()), 3)

    def test_a_name_the_servers_answer_with_a_cname_is_not_checkable(self):
        self.host = "alias.dyn.example"  # CNAME home.dyn.example in the zone
        self.app.write_cfg("home", NAME="home", HOST=self.host, UURL=TEMPLATE, USER="u",
                           PASS="p", SSL=1)
        self.lab.route(PROVIDER_HOST, netlab.reply("good"))
        result = self.run_batch("home", status=0)
        self.assertEqual(result.stderr, b"")
        texts = self.proof_texts()
        self.assertEqual(len(texts), 1, texts)
        self.assertRegex(texts[0], re.escape(self.proof_line(
            "Status(DNS): nicht prüfbar (Name ist ein Alias (A CNAME home.dyn.example bei ns"))
            + r"[12]\.dyn\.example \(127\.0\.5\.[12]\)\)\)$")
        # Known at the first answer: the run does not wait out its seconds.
        self.assertLess(result.elapsed, 3)

    def test_watch_mode_confirms_once_the_lagging_server_has_it(self):
        self.configure("lag.dyn.example")
        self.lab.route(PROVIDER_HOST, netlab.reply("good"))
        self.lab.clear_log()
        proc = self.launch("-b", "-w", "-c", "home")
        request = self.wait_request()
        publish(self.host, ONLINE_IP, servers=(bind.NS1,))
        (late,) = publish(self.host, ONLINE_IP, servers=(bind.NS2,), delay=LAG)
        texts = self.wait_proof_record(60 * SLOWDOWN)
        late.join()
        self.assertIsNone(late.error)
        # Nothing in between: watch mode writes the proof's end alone.
        self.assertEqual(len(texts), 1, texts)
        seconds = confirmed_after(texts[0])
        self.assertEqual(texts[0], self.proof_line(f"Status(DNS): bestätigt nach {seconds} s"))
        self.assertGreaterEqual(seconds, LAG)
        stamp = [t for t, text in self.app.records("home", proofs=True) if text == texts[0]][0]
        self.assertGreaterEqual(stamp, int(request["t"]) + LAG)

        sent = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        _out, err = proc.communicate(timeout=30)
        self.assertEqual((proc.returncode, err), (0, b""))
        self.assertLess(time.monotonic() - sent, 1.0 * SLOWDOWN)

    def test_watch_mode_stops_at_once_during_a_proof(self):
        self.configure("stop.dyn.example")
        self.lab.route(PROVIDER_HOST, netlab.reply("good"))
        self.lab.clear_log()
        proc = self.launch("-b", "-w", "-c", "home")
        self.wait_request()
        # The update's record written: its proof is under way, and asks for 15 minutes.
        deadline = time.monotonic() + 30 * SLOWDOWN
        while not self.app.all_texts("home") and time.monotonic() < deadline:
            time.sleep(0.02)
        sent = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        _out, err = proc.communicate(timeout=30)
        self.assertEqual((proc.returncode, err), (0, b""))
        # Within a query's limit (2 s) at most.
        self.assertLess(time.monotonic() - sent, 2.5 * SLOWDOWN)
        self.assertEqual(self.proof_texts(), [])


if __name__ == "__main__":
    unittest.main()
