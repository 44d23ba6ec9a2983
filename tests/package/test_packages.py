"""The Debian packages on this machine: installed with dpkg, used as an ordinary
user and as root, and removed again without a trace but the user's files.

Runs inside tests/e2e/netlab/run.sh (for the update runs) with PELORUS_PACKAGES
naming the folder that scripts/package.sh filled. It installs to /usr, so it
runs once, alone (scripts/test.sh); the packages are purged at the end, also
after a failure.
"""

import glob
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import x11  # noqa: E402
from e2e_support import ONLINE_IP, PROVIDER, SERVICE, TEMPLATE, netlab  # noqa: E402

PACKAGES = os.environ.get("PELORUS_PACKAGES", "")
HOST = "home.ddnss.de"
USER = "pelorus-test"
EXE = "/usr/bin/pelorus"


def run(*args, **kwargs):
    kwargs.setdefault("timeout", 300)
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def deb(name):
    found = glob.glob(os.path.join(PACKAGES, f"{name}_*.deb"))
    if len(found) != 1:
        raise AssertionError(f"expected one {name}_*.deb in {PACKAGES}: {found}")
    return found[0]


def purge():
    run("dpkg", "--purge", "pelorus-gui", "pelorus")


def qt_packages(names):
    return [n for n in names if "qt" in n.lower()]


@unittest.skipUnless(PACKAGES and os.geteuid() == 0, "needs PELORUS_PACKAGES and root")
class Packages(unittest.TestCase):
    """One story in order: pelorus alone, then with pelorus-gui, then removal."""

    @classmethod
    def setUpClass(cls):
        purge()
        cls.root = tempfile.mkdtemp(prefix="pelorus-packages.")
        os.chmod(cls.root, 0o755)
        run("userdel", "-r", USER)
        home = os.path.join(cls.root, "user")
        result = run("useradd", "--home-dir", home, "--create-home", "--shell", "/bin/sh", USER)
        if result.returncode != 0:
            raise AssertionError(result.stderr)
        cls.user_home = home
        cls.root_home = os.path.join(cls.root, "root")
        os.mkdir(cls.root_home, 0o700)
        cls.usr_bin = set(os.listdir("/usr/bin"))

    @classmethod
    def tearDownClass(cls):
        purge()
        run("userdel", "-r", USER)
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.lab = netlab.Lab()
        self.lab.reset()
        self.lab.route(SERVICE[0], netlab.reply(ONLINE_IP))
        self.lab.route(PROVIDER[2], netlab.reply("good"))

    def install(self, *names):
        result = run("dpkg", "-i", *[deb(n) for n in names])
        self.assertEqual(result.returncode, 0,
                         result.stdout + result.stderr +
                         "\n(install the packages' dependencies with apt first)")

    def batch_run(self, home, user=None):
        """A batch run of configuration home in `home`'s data folder, as systemd runs it."""
        data = os.path.join(home, ".local", "share", "pelorus")
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, "home.cfg"), "w") as f:
            f.write(f"NAME = home\nHOST = {HOST}\nUURL = {TEMPLATE[2]}\nUSER = u\nPASS = pw\n")
        if user is not None:
            shutil.chown(os.path.join(home, ".local"), user, user)
            for folder, dirs, files in os.walk(os.path.join(home, ".local")):
                for name in dirs + files:
                    shutil.chown(os.path.join(folder, name), user, user)
        command = [EXE, "-b", "-f", "-c", "home"]
        if user is not None:
            command = [shutil.which("runuser"), "-u", user, "--"] + command
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8"}
        result = run(*command, cwd=data, env=env)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        return data

    def test_1_pelorus_alone_needs_no_qt(self):
        self.install("pelorus")
        status = run("dpkg-query", "-W", "-f=${Depends}", "pelorus").stdout
        self.assertEqual(qt_packages(status.replace(",", " ").split()), [], status)
        # Nothing it pulls in, however deep, is Qt.
        closure = run("apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
                      "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances",
                      "pelorus").stdout
        pulled = {line.split(":")[-1].strip().strip("<>") for line in closure.splitlines()}
        self.assertIn("libcurl4", pulled)
        self.assertEqual(qt_packages(pulled), [])
        data = self.batch_run(self.user_home, USER)
        self.assertEqual(len(self.lab.requests(PROVIDER[2])), 1)
        self.assertEqual(len(os.listdir(os.path.join(data, "Logs"))), 1)
        # The built-in templates use HTTPS.
        self.assertIn("ca-certificates", status.replace(",", " ").split())
        # A server's units: the system service and timer, the watch services, the
        # example, and a folder for the configurations that only root may read.
        files = run("dpkg", "-L", "pelorus").stdout.splitlines()
        for path in ("/lib/systemd/system/pelorus@.service", "/lib/systemd/system/pelorus@.timer",
                     "/lib/systemd/system/pelorus-watch@.service",
                     "/usr/lib/systemd/user/pelorus-watch@.service",
                     "/usr/share/doc/pelorus/example.cfg"):
            self.assertIn(path, files)
        st = os.stat("/etc/pelorus")
        self.assertEqual((st.st_uid, st.st_mode & 0o7777), (0, 0o700))
        units = tempfile.mkdtemp(dir=self.root)
        for kind in ("service", "timer"):
            os.symlink(f"/lib/systemd/system/pelorus@.{kind}",
                       os.path.join(units, f"pelorus@home.{kind}"))
        result = run("systemd-analyze", "verify", "--man=no",
                     os.path.join(units, "pelorus@home.timer"),
                     os.path.join(units, "pelorus@home.service"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # GUI mode without pelorus-gui says so in one line, and with status 1: a crontab
        # line that forgot -b shows up.
        result = run(EXE, env={"PATH": "/usr/bin:/bin", "HOME": self.root_home, "DISPLAY": ":9"})
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn("pelorus-gui.so not found", result.stderr)

    def test_2_both_packages_as_a_user_and_as_root(self):
        self.install("pelorus", "pelorus-gui")
        with self.subTest(user=USER):
            data = self.batch_run(self.user_home, USER)
            with open(os.path.join(data, "IP", HOST + "_ip")) as f:
                self.assertEqual(f.read(), ONLINE_IP)
            self.assertEqual(os.stat(os.path.join(data, "Logs")).st_uid, pwd.getpwnam(USER).pw_uid)
        with self.subTest(user="root"):
            data = self.batch_run(self.root_home)
            self.assertEqual(len(os.listdir(os.path.join(data, "Logs"))), 1)
        # Root may write to /usr/bin; nothing appeared there.
        self.assertEqual(set(os.listdir("/usr/bin")) - self.usr_bin, {"pelorus"})

    @unittest.skipUnless(x11.available(), "needs Xvfb, trayer, xdotool and xclip")
    def test_3_gui_mode_finds_the_installed_module(self):
        self.install("pelorus", "pelorus-gui")
        data = os.path.join(self.root_home, ".local", "share", "pelorus")
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, "home.cfg"), "w") as f:
            f.write(f"NAME = home\nHOST = {HOST}\nUURL = {TEMPLATE[2]}\nUSER = u\nPASS = pw\n")
        display = x11.Display()
        self.addCleanup(display.close)
        runtime = tempfile.mkdtemp(dir=self.root)
        env = dict(display.env, PATH="/usr/bin:/bin", HOME=self.root_home, LANG="C.UTF-8",
                   QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime)
        proc = subprocess.Popen([EXE, "-c", "home"], cwd=data, env=env, stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        d = display
        x, y = d.tray_icon()
        d.open_tray_menu(x, y)
        d.xdotool("key", "Down", "Down", "Down", "Return")  # "Autostart inaktiv"
        entry = os.path.join(self.root_home, ".config", "autostart", "pelorus_home.desktop")
        d.wait_for(lambda: os.path.exists(entry), "the autostart entry")
        with open(entry) as f:
            text = f.read()
        self.assertIn("\nExec=/usr/bin/pelorus -c home\n", text)
        self.assertIn(f"\nPath={data}/\n", text)
        d.open_tray_menu(x, y)
        d.xdotool("key", "Up", "Return")  # "Beenden"
        _out, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 0, err)

    def test_4_removal_leaves_only_the_users_files(self):
        self.install("pelorus", "pelorus-gui")
        files = []
        for name in ("pelorus", "pelorus-gui"):
            files += run("dpkg", "-L", name).stdout.splitlines()
        # What the system service would have left: a configuration and its state.
        with open("/etc/pelorus/home.cfg", "w") as f:
            f.write("NAME = home\nPASS = pw\n")
        if not os.path.isdir("/var/lib/private"):
            os.mkdir("/var/lib/private", 0o700)
        os.makedirs("/var/lib/private/pelorus/Logs", mode=0o700)
        os.symlink("private/pelorus", "/var/lib/pelorus")
        wants = "/etc/systemd/system/timers.target.wants"
        os.makedirs(wants, exist_ok=True)
        os.symlink("/lib/systemd/system/pelorus@.timer", f"{wants}/pelorus@home.timer")
        result = run("dpkg", "--purge", "pelorus-gui", "pelorus")
        self.assertEqual(result.returncode, 0, result.stderr)
        # Folders are shared with other packages; /lib is a link to one on a merged /usr.
        left = [path for path in files
                if (os.path.isfile(path) or os.path.islink(path)) and not os.path.isdir(path)]
        self.assertEqual(left, [])
        self.assertEqual(glob.glob("/usr/lib/*/pelorus") + glob.glob("/usr/share/doc/pelorus*"), [])
        self.assertFalse(os.path.exists(EXE))
        for path in ("/etc/pelorus", "/var/lib/pelorus", "/var/lib/private/pelorus",
                     f"{wants}/pelorus@home.timer"):
            self.assertFalse(os.path.lexists(path), path)
        self.assertEqual(run("dpkg-query", "-W", "pelorus").returncode, 1)
        # The user's configuration, logs and addresses stay.
        data = os.path.join(self.user_home, ".local", "share", "pelorus")
        self.assertTrue(os.path.isfile(os.path.join(data, "home.cfg")))
        self.assertTrue(os.listdir(os.path.join(data, "Logs")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
