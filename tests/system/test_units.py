"""The pelorus package's system units, started for real: a Debian 12 root with
the package installed boots with systemd as PID 1 in systemd-nspawn, and the
tests drive it with systemctl as an administrator would.

Run by scripts/test-system.sh, which builds the packages and the root and sets
PELORUS_PACKAGES (the folder with pelorus_*.deb) and PELORUS_TEST_ROOT (a tar
of the root with the package's dependencies installed). Needs root.

Inside, net_standin.py plays the IP-echo service and the provider; the
container has a private network with nothing behind it.
"""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGES = os.environ.get("PELORUS_PACKAGES", "")
ROOT_TAR = os.environ.get("PELORUS_TEST_ROOT", "")
# A loaded two-core machine is slow to boot a container and to start units.
SLOWDOWN = float(os.environ.get("PELORUS_TEST_SLOWDOWN", "1"))
PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
NET = "/var/lib/test-net"
STATE = "/var/lib/private/pelorus"
# The system units' configurations, and the user's one in their data folder.
HOSTS = {"home": "home.example.net", "office": "office.example.net",
         "alice": "alice.example.net"}
USER = "alice"
# What the stand-in IP-echo service tells first, and after the test changes it.
ONLINE_IP = "198.51.100.23"
NEW_IP = "198.51.100.47"


def run(*args, **kwargs):
    kwargs.setdefault("timeout", 300)
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def wait_for(predicate, what, seconds=60):
    deadline = time.monotonic() + seconds * SLOWDOWN
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)


def config(name):
    return (f"NAME = {name}\nHOST = {HOSTS[name]}\n"
            "UURL = http://provider.test/update?hostname=<H>&myip=<I>\nUSER = u\nPASS = pw\n")


STANDIN_UNIT = f"""[Unit]
Description=The test's stand-in internet
Before=network-online.target
Wants=network-online.target

[Service]
ExecStart=/usr/bin/python3 /usr/local/lib/net_standin.py {NET}

[Install]
WantedBy=multi-user.target
"""


class Container:
    """A booted Debian root; commands enter its namespaces with nsenter."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="pelorus-units.", dir="/var/tmp")
        self.root = os.path.join(self.dir, "root")
        os.mkdir(self.root)
        subprocess.run(["tar", "-C", self.root, "-xf", ROOT_TAR], check=True)
        # The services' own users must get through the container's /.
        os.chmod(self.root, 0o755)
        self.proc = None
        self.pid1 = None
        self.veths = 0

    def path(self, inside):
        return self.root + inside

    def write(self, inside, text, mode=0o644):
        path = self.path(inside)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)

    def prepare(self):
        self.write("/etc/hosts", "127.0.0.1 localhost\n127.0.0.2 ip4.dnshome.de\n"
                                 "127.0.0.3 provider.test\n")
        # Names the hosts file lacks fail at once.
        self.write("/etc/resolv.conf", "nameserver 127.0.0.1\n")
        net = self.path(NET)
        os.makedirs(net)
        self.write(NET + "/ip", ONLINE_IP + "\n")
        ca = os.path.join(self.dir, "ca")

        def openssl(*args):
            subprocess.run(["openssl", *args], check=True, capture_output=True)

        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
        openssl("req", "-x509", "-new", *ec, "-keyout", ca + ".key", "-out", ca + ".pem",
                "-days", "2", "-subj", "/CN=pelorus test CA",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        ext = os.path.join(self.dir, "ext")
        with open(ext, "w") as f:
            f.write("subjectAltName=DNS:ip4.dnshome.de\nextendedKeyUsage=serverAuth\n")
        openssl("req", "-new", *ec, "-keyout", f"{net}/echo.key", "-out", f"{self.dir}/echo.csr",
                "-subj", "/CN=ip4.dnshome.de")
        openssl("x509", "-req", "-in", f"{self.dir}/echo.csr", "-CA", ca + ".pem",
                "-CAkey", ca + ".key", "-set_serial", "0x" + os.urandom(8).hex(), "-days", "2",
                "-sha256", "-extfile", ext, "-out", f"{net}/echo.pem")
        shutil.copy(ca + ".pem", self.path("/usr/local/share/ca-certificates/pelorus-test.crt"))
        subprocess.run(["chroot", self.root, "update-ca-certificates"], check=True,
                       capture_output=True)
        shutil.copy(os.path.join(HERE, "net_standin.py"), self.path("/usr/local/lib/"))
        self.write("/etc/systemd/system/test-net.service", STANDIN_UNIT)
        os.symlink("/etc/systemd/system/test-net.service",
                   self.path("/etc/systemd/system/multi-user.target.wants/test-net.service"))
        debs = self.path("/root/debs")
        os.makedirs(debs)
        for deb in glob.glob(os.path.join(PACKAGES, "pelorus_*.deb")):
            shutil.copy(deb, debs)

    def boot(self):
        log = open(os.path.join(self.dir, "nspawn.log"), "w")
        self.proc = subprocess.Popen(
            ["systemd-nspawn", "--boot", "--private-network", "--register=no", "--keep-unit",
             "--resolv-conf=off", "--link-journal=no", "--console=passive",
             "-M", "pelorus-test", "-D", self.root],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        self.pid1 = wait_for(self.find_pid1, "the container's systemd")
        wait_for(lambda: self.run("systemctl", "is-system-running").stdout.strip()
                 in ("running", "degraded"), "the container's boot", 180)
        # nspawn puts a FIFO over /proc/kmsg, which the units' ProtectKernelLogs=
        # cannot mask inside PrivateUsers= (status 226/NAMESPACE); hosts have none.
        self.run("umount", "/proc/kmsg")
        wait_for(lambda: os.path.exists(self.path(NET + "/ready")), "the stand-in internet")

    def find_pid1(self):
        """The descendant of nspawn that is PID 1 of its own namespace and runs systemd."""
        if self.proc.poll() is not None:
            with open(os.path.join(self.dir, "nspawn.log")) as f:
                raise AssertionError("systemd-nspawn ended: " + f.read())
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/status") as f:
                    status = dict(line.split(":", 1) for line in f.read().splitlines())
                with open(f"/proc/{entry}/comm") as f:
                    comm = f.read().strip()
            except OSError:
                continue
            if status["NSpid"].split()[-1] == "1" and comm == "systemd" and \
                    self.descends_from_nspawn(int(entry)):
                return int(entry)
        return None

    def descends_from_nspawn(self, pid):
        while pid > 1:
            if pid == self.proc.pid:
                return True
            try:
                with open(f"/proc/{pid}/stat") as f:
                    pid = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                return False
        return False

    def run(self, *args, user=None):
        """A command inside, as root or as `user` (whose manager systemctl --user reaches)."""
        env = [f"PATH={PATH}", "LANG=C.UTF-8"]
        prefix = []
        if user is not None:
            env += [f"HOME=/home/{user}", f"XDG_RUNTIME_DIR=/run/user/{self.uid(user)}"]
            prefix = ["runuser", "-u", user, "--"]
        return run("nsenter", "-t", str(self.pid1), "-m", "-u", "-i", "-n", "-p", "-C", "-r",
                   "-w", "--", *prefix, "env", "-i", *env, *args)

    def uid(self, user):
        with open(self.path("/etc/passwd")) as f:
            for line in f:
                fields = line.split(":")
                if fields[0] == user:
                    return int(fields[2])
        raise KeyError(user)

    def ok(self, *args, user=None):
        result = self.run(*args, user=user)
        if result.returncode != 0:
            # A failed start says why only in the journal, which goes with the container.
            scope = ("--user",) if user is not None else ()
            journal = self.run("journalctl", *scope, "--no-pager", "-n", "40", user=user)
            raise AssertionError(f"{' '.join(args)}: {result.stdout}{result.stderr}\n"
                                 f"the journal's end:\n{journal.stdout}")
        return result.stdout

    def address_change(self):
        """A new link with an address comes up, as a watch sees over netlink."""
        self.veths += 1
        a, b = f"t{self.veths}a", f"t{self.veths}b"
        self.ok("ip", "link", "add", a, "type", "veth", "peer", "name", b)
        self.ok("ip", "addr", "add", f"10.9.{self.veths}.1/24", "dev", a)
        self.ok("ip", "link", "set", a, "up")
        self.ok("ip", "link", "set", b, "up")

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            # nspawn halts the container's systemd on SIGTERM.
            self.proc.terminate()
            try:
                self.proc.wait(60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


@unittest.skipUnless(PACKAGES and ROOT_TAR and os.geteuid() == 0,
                     "needs PELORUS_PACKAGES, PELORUS_TEST_ROOT and root (scripts/test-system.sh)")
class SystemUnits(unittest.TestCase):
    """One container for all tests, in order; the last removes the package."""

    @classmethod
    def setUpClass(cls):
        started = time.monotonic()
        cls.box = Container()
        try:
            cls.box.prepare()
            cls.box.boot()
            cls.box.ok("sh", "-c", "dpkg -i /root/debs/pelorus_*.deb")
            for name in ("home", "office"):
                cls.box.write(f"/etc/pelorus/{name}.cfg", config(name), 0o600)
            # A user whose manager runs without a login.
            cls.box.ok("useradd", "--create-home", USER)
            cls.box.write(f"/home/{USER}/.local/share/pelorus/alice.cfg", config("alice"), 0o600)
            cls.box.ok("chown", "-R", f"{USER}:{USER}", f"/home/{USER}/.local")
            cls.box.ok("loginctl", "enable-linger", USER)
            uid = cls.box.uid(USER)
            wait_for(lambda: cls.box.run("systemctl", "is-active", f"user@{uid}.service").stdout
                     .strip() == "active", "the user's manager")
        except BaseException:
            cls.box.close()
            raise
        print(f"\ncontainer booted and package installed in {time.monotonic() - started:.1f} s",
              file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.box.close()

    def log(self):
        try:
            with open(self.box.path(NET + "/requests.jsonl")) as f:
                return [json.loads(line) for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def requests(self, name):
        """The addresses the provider was sent for configuration `name`, in order."""
        query = f"hostname={HOSTS[name]}&myip="
        return [r["path"].split(query, 1)[1] for r in self.log()
                if r["host"] == "provider" and query in r["path"]]

    def runs(self):
        """Runs begun, of any configuration: each asks the IP-echo service once."""
        return len([r for r in self.log() if r["host"] == "echo"])

    def set_online_ip(self, address):
        path = self.box.path(NET + "/ip")
        with open(path + ".new", "w") as f:
            f.write(address + "\n")
        os.replace(path + ".new", path)

    def records(self, name):
        """The lines of configuration `name`'s logs; a run that finds the address
        unchanged adds none."""
        count = 0
        for path in glob.glob(self.box.path(f"{STATE}/Logs/{name}_*.txt")):
            with open(path, encoding="utf-8", errors="replace") as f:
                count += len(f.read().splitlines())
        return count

    def journal(self, unit):
        return self.box.run("journalctl", "--no-pager", "-o", "cat", "-u", unit).stdout

    def systemctl(self, *args, user=None):
        """systemctl of the system's manager, or of the user's."""
        scope = () if user is None else ("--user",)
        return self.box.ok("systemctl", *scope, *args, user=user)

    def active(self, unit, user=None):
        scope = () if user is None else ("--user",)
        return self.box.run("systemctl", *scope, "is-active", unit, user=user).stdout.strip()

    def main_pid(self, unit, user=None):
        return self.systemctl("show", "-P", "MainPID", unit, user=user).strip()

    def start_watch(self, name, user=None):
        """Starts the watch and waits until its first run has begun."""
        before = self.runs()
        self.systemctl("start", f"pelorus-watch@{name}.service", user=user)
        wait_for(lambda: self.runs() > before, f"the first run of the watch of {name}")
        self.assertEqual(self.active(f"pelorus-watch@{name}.service", user), "active")

    def test_1_a_watch_and_the_timers_services_share_their_state(self):
        watch = "pelorus-watch@home.service"
        # On the timer's service first: what it stored stays when the
        # configuration moves to the watch, whose first run then sends nothing.
        self.box.ok("systemctl", "start", "pelorus@home.service")
        self.assertEqual(self.requests("home"), [ONLINE_IP])
        self.start_watch("home")
        # Another configuration on the timer's service while the watch runs.
        self.box.ok("systemctl", "start", "pelorus@office.service")
        self.assertEqual(self.requests("office"), [ONLINE_IP])
        # The watch's next run still keeps its record and its last address.
        before = self.records("home")
        self.set_online_ip(NEW_IP)
        self.box.address_change()
        wait_for(lambda: NEW_IP in self.requests("home"), "the watch's run after an address change")
        wait_for(lambda: self.records("home") > before or "cannot" in self.journal(watch),
                 "the watch's record of its run")
        self.assertEqual(self.requests("home"), [ONLINE_IP, NEW_IP])
        self.assertNotIn("cannot", self.journal(watch))
        with open(self.box.path(f"{STATE}/IP/{HOSTS['home']}_ip")) as f:
            self.assertEqual(f.read().strip(), NEW_IP)
        self.assertEqual(self.active(watch), "active")

    def test_2_a_one_off_run_leaves_the_watch_running(self):
        for user, name in ((None, "home"), (USER, "alice")):
            with self.subTest(manager="user" if user else "system"):
                watch = f"pelorus-watch@{name}.service"
                if self.active(watch, user) != "active":
                    self.start_watch(name, user)
                if user is not None:
                    # The package's removal leaves users' units to them.
                    self.addCleanup(self.box.run, "systemctl", "--user", "stop", watch, user=user)
                pid = self.main_pid(watch, user)
                before = self.runs()
                self.systemctl("start", f"pelorus@{name}.service", user=user)
                self.assertGreater(self.runs(), before)
                self.assertEqual(self.active(watch, user), "active")
                self.assertEqual(self.main_pid(watch, user), pid)

    def test_3_a_missing_configuration_is_named_in_the_journal(self):
        # A name with a blank goes over as one word, as systemd-escape writes it.
        for unit, file in (("pelorus@missing.service", "missing.cfg"),
                           ("pelorus-watch@missing.service", "missing.cfg"),
                           ("pelorus@my\\x20missing.service", "my missing.cfg")):
            with self.subTest(unit=unit):
                # The watch would try again every 30 s.
                self.addCleanup(self.box.run, "systemctl", "reset-failed", unit)
                self.addCleanup(self.box.run, "systemctl", "stop", unit)
                result = self.box.run("systemctl", "start", unit)
                self.assertNotEqual(result.returncode, 0)
                line = f"pelorus: Konfiguration <{file}> nicht vorhanden! (gesucht in /etc/pelorus)"
                wait_for(lambda: line in self.journal(unit), f"the journal of {unit}", 30)

    def test_4_removal_stops_and_disables_every_unit(self):
        self.box.ok("systemctl", "enable", "--now", "pelorus-watch@home.service",
                    "pelorus@office.timer")
        self.assertEqual(self.active("pelorus-watch@home.service"), "active")
        self.box.ok("dpkg", "--remove", "pelorus")
        units = self.box.ok("systemctl", "list-units", "--all", "--plain", "--no-legend",
                            "pelorus*")
        self.assertEqual([line for line in units.splitlines() if " active " in line], [], units)
        self.assertEqual(self.box.run("pgrep", "-x", "pelorus").stdout, "")
        links = glob.glob(self.box.path("/etc/systemd/system/*.wants/pelorus*"))
        self.assertEqual(links, [])
        # Reinstalled, nothing starts again at the next boot; purged, the state goes too.
        self.box.ok("sh", "-c", "dpkg -i /root/debs/pelorus_*.deb")
        for unit in ("pelorus-watch@home.service", "pelorus@office.timer"):
            self.assertEqual(self.box.run("systemctl", "is-enabled", unit).stdout.strip(),
                             "disabled", unit)
        self.box.ok("dpkg", "--purge", "pelorus")
        for path in ("/etc/pelorus", STATE, "/var/lib/pelorus"):
            self.assertFalse(os.path.lexists(self.box.path(path)), path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
