"""Shared fixture of the end-to-end tests: an application folder holding a copy
of the real binary (and for GUI mode, of its module), hand-written
configurations, and readers for the log and last-IP files it leaves behind.

The tests run inside netlab/run.sh; PELORUS_BIN names the binary under test,
PELORUS_GUI_MODULE its GUI module.
"""

import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netlab import lab as netlab  # noqa: E402

BIN = os.environ.get("PELORUS_BIN", "")
MODULE = os.environ.get("PELORUS_GUI_MODULE", "")

USER_AGENT = "Pelorus/18.5"
ONLINE_IP = "198.51.100.23"
OLD_IP = "198.51.100.1"
RUN_TIMEOUT = 150  # above the 60 s stall limit, with room for a second wait
# How much slower than a plain build this one is (sanitizers): limits on the
# program's own work stretch with it, its timeouts stay as they are.
SLOWDOWN = float(os.environ.get("PELORUS_SLOWDOWN", "1"))
STAMP = re.compile(rb"^\[(\d{4})\.(\d{2})\.(\d{2}) (\d{2}):(\d{2}):(\d{2})\] ")
# An accepted update is followed by a proof at the name's servers, which asks the
# resolver for the NS sets of the name and of each domain above it. The lab's stub
# knows none, so every such proof ends "not checkable" with a record of its own.
# The readers below leave those records out unless asked (test_dns_proof.py
# checks them), and run_batch does not count those questions as missing names.
PROOF_RECORD = b"| Status(DNS): "
NS_QTYPE = 2

# libfaketime moves the clock a run sees; Debian's package "faketime".
FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"
TSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tsan.supp")

SERVICE = netlab.SERVICE_HOSTS
PROVIDER = netlab.PROVIDER_HOSTS
TEMPLATE = netlab.PROVIDER_TEMPLATES
DEFAULT_TEMPLATE = netlab.hosts.DEFAULT_TEMPLATE


def pad(text, width):
    return text[:width].ljust(width)


def status_line(name, host, rest):
    return "Modus: Batch | cfg: " + pad(name, 15) + " | Host: " + pad(host, 20) + " | " + rest


def head(last_ip, online_ip, label="Letzte-IP: "):
    """The address columns in front of "Status(...)" of an update or unchanged line."""
    if not last_ip and label == "Letzte-IP: ":
        return "Letzte-IP: Force-Update!   | Online-IP: " + pad(online_ip, 15) + " | "
    return label + pad(last_ip, 15) + " | Online-IP: " + pad(online_ip, 15) + " | "


def clock_ahead(seconds):
    """Environment for a run that sees the wall clock `seconds` ahead of the real one."""
    asan = os.environ.get("ASAN_OPTIONS", "")
    tsan = os.environ.get("TSAN_OPTIONS", "")
    return {
        "LD_PRELOAD": FAKETIME_LIB,
        "FAKETIME": f"+{int(seconds)}",
        # Only the wall clock: libcurl's time-outs keep the real one.
        "FAKETIME_DONT_FAKE_MONOTONIC": "1",
        # A sanitizer's runtime otherwise insists on coming first.
        "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0",
        # libfaketime's own state is shared by threads without locks; a thread
        # sanitizer build is told to look away from it; the rest of its options
        # (where reports go, halting on one) stay.
        "TSAN_OPTIONS": (tsan + ":" if tsan else "") + "suppressions=" + TSAN_SUPPRESSIONS,
    }


def query_of(request):
    """The request's query as (key, value) pairs, values percent-decoded ("+" stays "+")."""
    query = urllib.parse.urlsplit(request["path"]).query
    pairs = []
    for part in query.split("&"):
        key, _eq, value = part.partition("=")
        pairs.append((urllib.parse.unquote(key), urllib.parse.unquote(value, errors="strict")))
    return pairs


def write_cfg(folder, name, encoding="utf-8-sig", **keys):
    """A hand-written configuration: UTF-8 with byte order mark and CR LF, or Latin-1 with LF."""
    newline = "\r\n" if encoding == "utf-8-sig" else "\n"
    text = "".join(f"{k} = {v}{newline}" for k, v in keys.items())
    with open(os.path.join(folder, name + ".cfg"), "wb") as f:
        f.write(((newline if encoding == "utf-8-sig" else "") + text).encode(encoding))


def without_proofs(data):
    """A log's bytes without the records of the proofs at the name servers."""
    return b"".join(rec for rec in data.splitlines(keepends=True) if PROOF_RECORD not in rec)


class RunResult:
    def __init__(self, proc, started, ended):
        self.returncode = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr
        self.started = started
        self.ended = ended
        self.elapsed = ended - started


class AppDir:
    """A private application folder: the binary uses the folder of its own executable."""

    def __init__(self, root, with_folders=True):
        self.path = tempfile.mkdtemp(prefix="app.", dir=root)
        self.home = tempfile.mkdtemp(prefix="home.", dir=root)
        self.tmp = tempfile.mkdtemp(prefix="tmp.", dir=root)
        # A copy, not a link: the program finds its folder through /proc/self/exe.
        self.exe = os.path.join(self.path, "pelorus")
        shutil.copy2(os.environ["PELORUS_BIN"], self.exe)
        if with_folders:
            os.mkdir(os.path.join(self.path, "Logs"))
            os.mkdir(os.path.join(self.path, "IP"))

    def write_cfg(self, name, encoding="utf-8-sig", **keys):
        write_cfg(self.path, name, encoding, **keys)

    def run(self, *args, extra_env=None):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "TMPDIR": self.tmp,
            "LANG": "C.UTF-8",
        }
        for name in ("TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(extra_env or {})
        started = time.time()
        proc = subprocess.run([self.exe, *args], cwd=self.path, env=env, capture_output=True,
                              timeout=RUN_TIMEOUT)
        return RunResult(proc, started, time.time())

    def batch(self, name, *options, extra_env=None):
        return self.run("-b", "-c", name, *options, extra_env=extra_env)

    # -- working files ---------------------------------------------------------

    def last_ip_path(self, host):
        return os.path.join(self.path, "IP", host + "_ip")

    def last_ip(self, host):
        """The raw bytes of the host's last-IP file, None when there is none."""
        try:
            with open(self.last_ip_path(host), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def store_last_ip(self, host, data):
        with open(self.last_ip_path(host), "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)

    def log_path(self, name, day=None):
        day = day or datetime.date.today()
        return os.path.join(self.path, "Logs", f"{name}_{day:%Y%m%d}.txt")

    def log_bytes(self, name, proofs=False):
        """Today's log of configuration `name`, b"" when it does not exist. A run that began
        before midnight wrote into yesterday's, which comes first. The proofs' records
        only with `proofs`."""
        today = datetime.date.today()
        data = b""
        for day in (today - datetime.timedelta(days=1), today):
            try:
                with open(self.log_path(name, day), "rb") as f:
                    data += f.read()
            except FileNotFoundError:
                pass
        return data if proofs else without_proofs(data)

    def all_texts(self, name, proofs=False):
        """The texts of every log record of `name`, oldest day first (a moved clock
        may write into another day's log); the proofs' records only with `proofs`."""
        logs = os.path.join(self.path, "Logs")
        texts = []
        for file in sorted(os.listdir(logs)):
            if file.startswith(name + "_") and file.endswith(".txt"):
                with open(os.path.join(logs, file), "rb") as f:
                    data = f.read()
                if not proofs:
                    data = without_proofs(data)
                texts += [STAMP.sub(b"", rec).decode("utf-8") for rec in data.split(b"\r\n")
                          if rec]
        return texts

    def records(self, name, proofs=False):
        """The log records of today (and of a run begun yesterday) as (time stamp, text);
        every record must end with CR LF. The proofs' records only with `proofs`."""
        data = self.log_bytes(name, proofs)
        if not data:
            return []
        if not data.endswith(b"\r\n"):
            raise AssertionError(f"log does not end with CR LF: {data[-40:]!r}")
        out = []
        for rec in data[:-2].split(b"\r\n"):
            m = STAMP.match(rec)
            if not m:
                raise AssertionError(f"record without time stamp: {rec[:120]!r}")
            stamp = datetime.datetime(*map(int, m.groups())).timestamp()
            out.append((stamp, rec[m.end():].decode("utf-8")))
        return out


class GuiTestCase(unittest.TestCase):
    """GUI mode: a root folder that is also the home folder, holding "app", an
    application folder with copies of the binary and the module side by side
    (where a portable copy finds its module) and the configuration "home"."""

    def make_app(self, prefix, work_folders=False, encoding="utf-8-sig", **cfg):
        """Sets self.root and self.app; `work_folders` makes Logs and IP beforehand."""
        self.root = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, self.root, True)
        self.app = os.path.join(self.root, "app")
        os.mkdir(self.app)
        for folder in ("Logs", "IP") if work_folders else ():
            os.mkdir(os.path.join(self.app, folder))
        for path in (BIN, MODULE):
            shutil.copy2(path, self.app)
        write_cfg(self.app, "home", encoding, **cfg)

    def runtime_folder(self):
        """A new private folder for XDG_RUNTIME_DIR, where the instance claim lives."""
        folder = tempfile.mkdtemp(dir=self.root)
        os.chmod(folder, 0o700)
        return folder

    def launch(self, env, *args, **popen):
        """The program started in its folder; killed at the end of the test if still running.

        German unless the test names a language: the GUI tests read the German texts."""
        if "LANGUAGE" not in env:
            env = dict(env, LANGUAGE="de")
        proc = subprocess.Popen([os.path.join(self.app, "pelorus"), *args], cwd=self.app, env=env,
                                **popen)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc


class BatchTestCase(unittest.TestCase):
    """Every test starts from a lab where service 1 reports ONLINE_IP and nothing else answers."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        if "PELORUS_BIN" not in os.environ:
            raise unittest.SkipTest("PELORUS_BIN is not set")
        cls.lab = netlab.Lab()
        cls.root = tempfile.mkdtemp(prefix="pelorus-e2e.")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.fresh()

    def fresh(self):
        """A clean lab and a new application folder; also for each case of a table."""
        self.lab.reset()
        self.lab.route(SERVICE[0], netlab.reply(ONLINE_IP))
        self.app = AppDir(self.root)
        return self.app

    def run_batch(self, name, *options, unknown_names=(), extra_env=None, status=None):
        """One batch run; it must look up no name the lab lacks but `unknown_names`, and end
        with `status`, by default 1 when it wrote on stderr and 0 when it did not."""
        self.lab.clear_log()
        result = self.app.batch(name, *options, extra_env=extra_env)
        if status is None:
            status = 1 if result.stderr else 0
        self.assertEqual(result.returncode, status, f"exit status; stderr: {result.stderr[-2000:]!r}")
        asked = {ev["host"] for ev in self.lab.events(kind="dns") if ev["qtype"] != NS_QTYPE}
        self.assertLessEqual(asked, set(unknown_names),
                             "names missing from the lab (netlab/hosts.py out of date?)")
        return result

    def assert_one_record(self, name, expected_line, result):
        texts = [text for _t, text in self.app.records(name)]
        # Compared one by one: a list diff of a 1.5 MB reply would take minutes.
        self.assertEqual(len(texts), 1, [t[:200] for t in texts])
        self.assertEqual(texts[0], expected_line)
        records = self.app.records(name)
        stamp = records[0][0]
        # Whole seconds in the stamp: allow the second the run started in.
        self.assertGreaterEqual(stamp, int(result.started) - 1)
        self.assertLessEqual(stamp, result.ended + 1)

    def assert_offline_provider(self, reply, limit):
        """A provider that accepts the request and then keeps from answering with `reply`:
        the run ends at the transfer limit of `limit` seconds and takes the path of a
        provider that did not answer, storing nothing, so the next run sends again."""
        host = "home.ddnss.de"
        self.app.write_cfg("home", NAME="home", HOST=host, UURL=TEMPLATE[2], USER="u", PASS="p",
                           SSL=1)
        self.app.store_last_ip(host, OLD_IP)
        self.lab.route(PROVIDER[2], reply)
        result = self.run_batch("home")
        self.assertGreaterEqual(result.elapsed, limit - 1)
        self.assertLess(result.elapsed, limit + 20 * SLOWDOWN)
        line = status_line("home", host, head(OLD_IP, ONLINE_IP)
                           + "Status(Server): DynDNS-Server ist Offline!")
        self.assert_one_record("home", line, result)
        self.assertEqual(self.app.last_ip(host), OLD_IP.encode())
        self.assertEqual(result.stderr.decode(), "pelorus: " + line + "\n")

    def one_request(self, host):
        reqs = self.lab.requests(host)
        self.assertEqual(len(reqs), 1, f"requests to {host}: {[r['request_line'] for r in reqs]}")
        return reqs[0]
