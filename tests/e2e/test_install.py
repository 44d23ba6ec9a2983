"""An installed Pelorus: `cmake --install` into a temporary prefix, then the
installed program in both modes, with its working files in the user's data
folder because the prefix is not the user's to write."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11  # noqa: E402
from e2e_support import ONLINE_IP, PROVIDER, SERVICE, TEMPLATE, netlab  # noqa: E402

BUILD = os.environ.get("PELORUS_BUILD_DIR", "")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
HOST = "home.ddnss.de"


def holds_claim(pid, folder):
    """Whether process `pid` holds a locked claim file in `folder`. Read from
    /proc: taking the lock to test it could make a starting program lose its claim."""
    fds = f"/proc/{pid}/fd"
    for fd in os.listdir(fds):
        try:
            if os.path.dirname(os.readlink(os.path.join(fds, fd))) != os.path.realpath(folder):
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                if "\nlock:" in f.read():
                    return True
        except FileNotFoundError:  # closed meanwhile
            continue
    return False


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=120, **kwargs)


@unittest.skipUnless(BUILD and os.environ.get("PELORUS_GUI_MODULE"), "needs a build with the GUI")
class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="pelorus-install.")
        cls.prefix = os.path.join(cls.root, "prefix")
        result = run(CMAKE, "--install", BUILD, "--prefix", cls.prefix)
        if result.returncode != 0:
            raise AssertionError(result.stdout + result.stderr)
        with open(os.path.join(BUILD, "install_manifest.txt")) as f:
            cls.manifest = f.read().splitlines()
        # Read-only, as /usr is for a user: even root then counts as unable to write.
        for command in (["mount", "--bind", cls.prefix, cls.prefix],
                        ["mount", "-o", "remount,bind,ro", cls.prefix]):
            subprocess.run(command, check=True)
        cls.exe = os.path.join(cls.prefix, "bin", "pelorus")

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["umount", cls.prefix], check=False)
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.lab = netlab.Lab()
        self.lab.reset()
        self.home = tempfile.mkdtemp(dir=self.root)
        self.data = os.path.join(self.home, ".local", "share", "pelorus")
        self.env = {"PATH": os.environ["PATH"], "HOME": self.home, "LANG": "C.UTF-8"}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]

    def write_config(self):
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, "home.cfg"), "w") as f:
            f.write(f"NAME = home\nHOST = {HOST}\nUURL = {TEMPLATE[2]}\nUSER = u\nPASS = pw\n"
                    "SSL = 1\n")

    def test_the_install_holds_every_piece_and_they_validate(self):
        p = self.prefix
        # Units under share/: the user manager looks there for a prefix other than /usr.
        for path in ("bin/pelorus", "lib/pelorus/pelorus-gui.so", "lib/pelorus/installed",
                     "share/applications/pelorus.desktop", "share/man/man1/pelorus.1",
                     "share/systemd/user/pelorus@.service", "share/systemd/user/pelorus@.timer",
                     "lib/systemd/system/pelorus@.service", "lib/systemd/system/pelorus@.timer",
                     "share/systemd/user/pelorus-watch@.service",
                     "lib/systemd/system/pelorus-watch@.service",
                     "share/doc/pelorus/example.cfg"):
            self.assertTrue(os.path.isfile(os.path.join(p, path)), path)
            self.assertIn(os.path.join(p, path), self.manifest)
        for size in (16, 32, 48, 256):
            self.assertTrue(os.path.isfile(os.path.join(
                p, f"share/icons/hicolor/{size}x{size}/apps/pelorus.png")), size)
        result = run("desktop-file-validate", os.path.join(p, "share/applications/pelorus.desktop"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # The template units, as `systemctl --user enable pelorus@home.timer` makes them.
        units = tempfile.mkdtemp(dir=self.root)
        for kind in ("service", "timer"):
            os.symlink(os.path.join(p, f"share/systemd/user/pelorus@.{kind}"),
                       os.path.join(units, f"pelorus@home.{kind}"))
        runtime = tempfile.mkdtemp(dir=self.root)
        result = run("systemd-analyze", "verify", "--user", "--man=no",
                     os.path.join(units, "pelorus@home.timer"),
                     os.path.join(units, "pelorus@home.service"),
                     env=dict(self.env, XDG_RUNTIME_DIR=runtime))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def unit(self, manager, name, instance="home"):
        """A template unit of the install as an instance, in a folder of its own."""
        folder = {"user": "share/systemd/user", "system": "lib/systemd/system"}[manager]
        units = tempfile.mkdtemp(dir=self.root)
        path = os.path.join(units, name.replace("@.", f"@{instance}."))
        shutil.copy(os.path.join(self.prefix, folder, name), path)
        return path

    def test_both_units_take_the_name_as_typed_have_a_time_limit_and_are_hardened(self):
        runtime = tempfile.mkdtemp(dir=self.root)
        os.chmod(runtime, 0o700)
        env = dict(self.env, XDG_RUNTIME_DIR=runtime)
        for manager, execstart in (("user", f"{self.exe} -b -c %I"),
                                   ("system", f"{self.exe} -b -c %d/%I")):
            with self.subTest(manager=manager):
                service = self.unit(manager, "pelorus@.service")
                with open(service) as f:
                    lines = f.read().splitlines()
                # %i would hand "my home" over as my\x20home, a name no file has.
                self.assertIn(f"ExecStart={execstart}", lines)
                self.assertIn("TimeoutStartSec=5min", lines)
                scope = ["--user"] if manager == "user" else []
                # Also a name with a blank, as systemd-escape writes it.
                for instance in ("home", "my\\x20home"):
                    result = run("systemd-analyze", "verify", *scope, "--man=no",
                                 self.unit(manager, "pelorus@.service", instance),
                                 self.unit(manager, "pelorus@.timer", instance), env=env)
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                result = run("systemd-analyze", "security", "--offline=yes", *scope,
                             "--threshold=30", service, env=env)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                exposure = re.search(r"Overall exposure level for \S+: (\d+\.\d)",
                                     result.stdout)
                self.assertLessEqual(float(exposure.group(1)), 3.0, result.stdout)

    def test_the_watch_units_stay_and_are_hardened_as_the_one_shot_ones(self):
        runtime = tempfile.mkdtemp(dir=self.root)
        os.chmod(runtime, 0o700)
        env = dict(self.env, XDG_RUNTIME_DIR=runtime)
        for manager, execstart in (("user", f"{self.exe} -b -w -c %I"),
                                   ("system", f"{self.exe} -b -w -c %d/%I")):
            with self.subTest(manager=manager):
                watch = self.unit(manager, "pelorus-watch@.service")
                with open(watch) as f:
                    lines = f.read().splitlines()
                with open(self.unit(manager, "pelorus@.service")) as f:
                    oneshot = f.read().splitlines()
                self.assertIn(f"ExecStart={execstart}", lines)
                self.assertIn("Type=exec", lines)
                # Every line from the sandbox on is the one-shot unit's.
                start = oneshot.index("ProtectSystem=strict")
                self.assertEqual(lines[lines.index("ProtectSystem=strict"):][:len(oneshot) - start],
                                 oneshot[start:])
                self.assertIn("RestrictAddressFamilies=AF_INET AF_INET6 AF_NETLINK AF_UNIX", lines)
                scope = ["--user"] if manager == "user" else []
                result = run("systemd-analyze", "verify", *scope, "--man=no", watch, env=env)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                result = run("systemd-analyze", "security", "--offline=yes", *scope,
                             "--threshold=30", watch, env=env)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_the_system_unit_runs_as_a_user_of_its_own_with_the_configuration_handed_over(self):
        with open(self.unit("system", "pelorus@.service")) as f:
            lines = f.read().splitlines()
        for line in ("DynamicUser=yes", "LoadCredential=%I.cfg:/etc/pelorus/%I.cfg",
                     "StateDirectory=pelorus", "Environment=XDG_DATA_HOME=%S", "UMask=0077",
                     "ProtectHome=yes", "ProtectSystem=strict", "PrivateTmp=yes",
                     "NoNewPrivileges=yes", "SystemCallFilter=@system-service",
                     "RestrictAddressFamilies=AF_INET AF_INET6 AF_NETLINK AF_UNIX"):
            self.assertIn(line, lines)
        # The example a server's administrator starts from loads as it stands.
        example = os.path.join(self.prefix, "share/doc/pelorus/example.cfg")
        result = run(self.exe, "-b", "-c", example[:-4], cwd=self.home, env=self.env)
        # The form is accepted: this test has no address to find, so the run
        # fails there (status 1), after the configuration and its template.
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("Status(Client): Keine Internetverbindung!", result.stderr)
        logs = os.listdir(os.path.join(self.data, "Logs"))
        self.assertEqual(len(logs), 1)
        with open(os.path.join(self.data, "Logs", logs[0]), encoding="utf-8") as f:
            self.assertIn("| cfg: home            | Host: myhost.example.org   |", f.read())

    def test_a_writable_install_still_keeps_its_files_in_the_data_folder(self):
        # Root may write to /usr/bin, and a user to ~/.local/bin: neither gets
        # Logs/ and IP/ beside the program, whatever a packager did to the manual page.
        self.write_config()
        self.lab.route(SERVICE[0], netlab.reply(ONLINE_IP))
        self.lab.route(PROVIDER[2], netlab.reply("good"))
        man = os.path.join("share", "man", "man1", "pelorus.1")
        for manual in ("as installed", "compressed", "left out"):
            with self.subTest(manual=manual):
                prefix = tempfile.mkdtemp(dir=self.root)
                result = run(CMAKE, "--install", BUILD, "--prefix", prefix)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                if manual == "compressed":
                    subprocess.run(["gzip", "-9n", os.path.join(prefix, man)], check=True)
                elif manual == "left out":
                    os.unlink(os.path.join(prefix, man))
                shutil.rmtree(os.path.join(self.data, "Logs"), ignore_errors=True)
                result = run(os.path.join(prefix, "bin", "pelorus"), "-b", "-f", "-c", "home",
                             cwd=self.data, env=self.env)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(sorted(os.listdir(os.path.join(prefix, "bin"))), ["pelorus"])
                self.assertEqual(len(os.listdir(os.path.join(self.data, "Logs"))), 1)

    def test_a_portable_copy_keeps_its_files_beside_itself(self):
        # Even beside a manual page where an install would put one.
        folder = os.path.join(tempfile.mkdtemp(dir=self.root), "bin")
        os.makedirs(os.path.join(folder, "..", "share", "man", "man1"))
        open(os.path.join(folder, "..", "share", "man", "man1", "pelorus.1"), "w").close()
        shutil.copy2(os.path.join(BUILD, "pelorus"), folder)
        with open(os.path.join(folder, "home.cfg"), "w") as f:
            f.write(f"NAME = home\nHOST = {HOST}\nUURL = {TEMPLATE[2]}\nUSER = u\nPASS = pw\n")
        self.lab.route(SERVICE[0], netlab.reply(ONLINE_IP))
        self.lab.route(PROVIDER[2], netlab.reply("good"))
        result = run(os.path.join(folder, "pelorus"), "-b", "-c", "home", cwd=folder, env=self.env)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(len(os.listdir(os.path.join(folder, "Logs"))), 1)
        self.assertFalse(os.path.exists(self.data))

    def test_units_go_where_the_user_manager_looks_for_the_prefix(self):
        # A user's own install under ~/.local, and one for every user under /usr/local.
        local = os.path.join(self.home, ".local")
        result = run(CMAKE, "--install", BUILD, "--prefix", local)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        runtime = tempfile.mkdtemp(dir=self.root)
        paths = run("systemd-analyze", "--user", "unit-paths",
                    env=dict(self.env, XDG_RUNTIME_DIR=runtime)).stdout.splitlines()
        for kind in ("service", "timer"):
            self.assertTrue([p for p in paths if os.path.isfile(os.path.join(p, f"pelorus@.{kind}"))],
                            paths)
        with open(os.path.join(BUILD, "install_manifest.txt")) as f:
            self.assertIn(os.path.join(local, "share/systemd/user/pelorus@.service"),
                          f.read().splitlines())
        staged = tempfile.mkdtemp(dir=self.root)
        result = run(CMAKE, "--install", BUILD, "--prefix", "/usr/local",
                     env=dict(os.environ, DESTDIR=staged))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("/usr/local/lib/systemd/user", paths)
        self.assertTrue(os.path.isfile(staged + "/usr/local/lib/systemd/user/pelorus@.service"))

    def test_a_batch_run_works_in_the_users_data_folder(self):
        self.write_config()
        self.lab.route(SERVICE[0], netlab.reply(ONLINE_IP))
        self.lab.route(PROVIDER[2], netlab.reply("good"))
        # As the systemd unit runs it: in the data folder, -c with the bare name.
        result = run(self.exe, "-b", "-c", "home", cwd=self.data, env=self.env)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(len(self.lab.requests(PROVIDER[2])), 1)
        with open(os.path.join(self.data, "IP", HOST + "_ip")) as f:
            self.assertEqual(f.read(), ONLINE_IP)
        self.assertEqual(len(os.listdir(os.path.join(self.data, "Logs"))), 1)
        self.assertFalse(os.path.exists(os.path.join(self.prefix, "bin", "Logs")))

    def test_a_batch_run_from_the_home_folder_finds_the_configuration_in_the_data_folder(self):
        # Where the GUI saved it; typed as a new user would, from the home folder.
        self.write_config()
        self.lab.route(SERVICE[0], netlab.reply(ONLINE_IP))
        self.lab.route(PROVIDER[2], netlab.reply("good"))
        result = run(self.exe, "-b", "-c", "home", cwd=self.home, env=self.env)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(len(self.lab.requests(PROVIDER[2])), 1)
        result = run(self.exe, "-b", "-c", "absent", cwd=self.home, env=self.env)
        self.assertEqual(result.stderr, "pelorus: Konfiguration <absent.cfg> nicht vorhanden! "
                         f"(gesucht in {self.home}, {self.data})\n")

    @unittest.skipUnless(x11.available(), "needs Xvfb, trayer, xdotool and xclip")
    def test_gui_mode_makes_an_autostart_entry_for_the_installed_program(self):
        self.write_config()
        display = x11.Display()
        self.addCleanup(display.close)
        runtime = tempfile.mkdtemp(dir=self.root)
        os.chmod(runtime, 0o700)
        env = x11.no_leak_check(dict(display.env, **self.env, QT_QPA_PLATFORM="xcb",
                                     XDG_RUNTIME_DIR=runtime))
        # Started elsewhere with an absolute -c, as a menu or a script would.
        proc = subprocess.Popen([self.exe, "-c", os.path.join(self.data, "home")], cwd="/",
                                env=env, stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        d = display
        x, y = d.tray_icon()
        d.open_tray_menu(x, y)
        # Information, the log entry, then "Autostart inaktiv".
        d.xdotool("key", "Down", "Down", "Down", "Return")
        entry = os.path.join(self.home, ".config", "autostart", "pelorus_home.desktop")
        d.wait_for(lambda: os.path.exists(entry), "the autostart entry")
        with open(entry) as f:
            text = f.read()
        self.assertIn(f"\nExec={self.exe} -c home\n", text)
        self.assertIn(f"\nPath={self.data}/\n", text)
        self.assertEqual(run("desktop-file-validate", entry).returncode, 0)

        d.open_tray_menu(x, y)
        d.xdotool("key", "Up", "Return")
        _out, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 0, err)
        # The working files went to the data folder, the current directory stayed clean.
        self.assertTrue(os.path.isdir(os.path.join(self.data, "Logs")))

        # A second start of a configuration that runs names it as it was given:
        # the message box is as wide as a portable copy's, whose -c is never rewritten.
        portable = tempfile.mkdtemp(dir=self.root)
        for path in (os.path.join(BUILD, "pelorus"), os.environ["PELORUS_GUI_MODULE"]):
            shutil.copy2(path, portable)
        shutil.copy2(os.path.join(self.data, "home.cfg"), portable)
        widths = [self.busy_box_width(d, env, exe, folder)
                  for exe, folder in ((self.exe, self.data),
                                      (os.path.join(portable, "pelorus"), portable))]
        self.assertEqual(widths[0], widths[1])

    def busy_box_width(self, d, env, exe, folder):
        """Starts `exe -c home` twice in `folder`; the width of the second's message box."""
        first = subprocess.Popen([exe, "-c", "home"], cwd=folder, env=env,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: first.poll() is None and first.kill())
        claims = os.path.join(env["XDG_RUNTIME_DIR"], "pelorus")
        d.wait_for(lambda: holds_claim(first.pid, claims), "the first start's claim")
        before = set(d.windows(name="^Pelorus$"))
        second = subprocess.Popen([exe, "-c", "home"], cwd=folder, env=env,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: second.poll() is None and second.kill())
        box = d.wait_for(lambda: set(d.windows(name="^Pelorus$")) - before, "the message box")
        box = box.pop()
        width = d.geometry(box)[2]
        # Qt gives the box the focus a moment after it is mapped.
        d.xdotool("windowfocus", "--sync", str(box))
        d.xdotool("key", "--clearmodifiers", "Return")
        second.communicate(timeout=60)
        first.kill()
        first.wait()
        return width

if __name__ == "__main__":
    unittest.main(verbosity=2)
