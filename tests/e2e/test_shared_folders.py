"""Two users on one machine: the victim runs a portable copy in a folder that
the other user may write too, and the other user has prepared "IP" and "Logs"
there with links into the victim's files. The victim's files stay as they were,
nothing of theirs reaches a file the other user can read, and the working files
go to the victim's data folder instead."""

import datetime
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import ONLINE_IP, PROVIDER, RUN_TIMEOUT, SERVICE, TEMPLATE, netlab  # noqa: E402

BIN = os.environ.get("PELORUS_BIN", "")
HOST = "home.ddnss.de"
KEY = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIVictimsOwnKey victim@host\n"
NOTES = "the victim's own notes\n"


class ThrowAwayUser:
    """A user that exists for one test, with a home folder of its own."""

    def __init__(self, test, stem, root):
        self.name = f"{stem}{os.getpid() % 100000}"
        self.home = os.path.join(root, self.name)
        subprocess.run(["useradd", "--home-dir", self.home, "--create-home", "--shell",
                        "/bin/sh", self.name], check=True, capture_output=True)
        test.addCleanup(subprocess.run, ["userdel", "-r", self.name], capture_output=True)
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid

    def run(self, *args, cwd, env=None):
        return subprocess.run(["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}",
                               "--init-groups", "--", *args], cwd=cwd, env=env,
                              capture_output=True, text=True, timeout=RUN_TIMEOUT)

    def write(self, path, text, mode):
        with open(path, "w") as f:
            f.write(text)
        os.chown(path, self.uid, self.gid)
        os.chmod(path, mode)


@unittest.skipUnless(BIN and os.geteuid() == 0 and shutil.which("useradd")
                     and shutil.which("setpriv"), "needs PELORUS_BIN, root, useradd and setpriv")
class LinksInASharedFolder(unittest.TestCase):
    def setUp(self):
        self.lab = netlab.Lab()
        self.lab.reset()
        self.lab.route(SERVICE[0], netlab.reply(ONLINE_IP))
        self.lab.route(PROVIDER[2], netlab.reply("good"))
        self.root = tempfile.mkdtemp(prefix="pelorus-shared.")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.chmod(self.root, 0o755)
        self.victim = ThrowAwayUser(self, "pelv", self.root)
        self.other = ThrowAwayUser(self, "pelo", self.root)

    def plant(self, shared, sticky):
        """The other user's "IP" and "Logs", each name a link into the victim's files."""
        v = self.victim
        os.makedirs(os.path.join(v.home, ".ssh"), exist_ok=True)
        self.key = os.path.join(v.home, ".ssh", "authorized_keys")
        v.write(self.key, KEY, 0o600)
        self.notes = os.path.join(v.home, "notes.txt")
        v.write(self.notes, NOTES, 0o600)
        os.chmod(shared, 0o1777 if sticky else 0o777)
        today = f"{datetime.date.today():%Y%m%d}"
        script = (f"mkdir -m 777 IP Logs && ln -s {self.key} IP/{HOST}_ip && "
                  f"ln -s {self.notes} Logs/home_{today}.txt")
        result = self.other.run("sh", "-c", script, cwd=shared)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_the_victims_files_stay_untouched_and_nothing_of_theirs_leaks(self):
        for sticky in (True, False):
            with self.subTest(sticky=sticky):
                self.lab.clear_log()
                shared = tempfile.mkdtemp(dir=self.root)
                data = os.path.join(self.victim.home, ".local", "share", "pelorus")
                shutil.rmtree(data, ignore_errors=True)
                self.plant(shared, sticky)
                v = self.victim
                shutil.copy2(BIN, shared)
                os.chown(os.path.join(shared, "pelorus"), v.uid, v.gid)
                v.write(os.path.join(shared, "home.cfg"),
                        f"NAME = home\nHOST = {HOST}\nUURL = {TEMPLATE[2]}\nUSER = u\nPASS = pw\n"
                        "SSL = 1\n", 0o600)
                result = v.run(os.path.join(shared, "pelorus"), "-b", "-c", "home", cwd=shared,
                               env={"PATH": "/usr/bin:/bin", "HOME": v.home, "LANG": "C.UTF-8"})
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(self.key) as f:
                    self.assertEqual(f.read(), KEY)
                with open(self.notes) as f:
                    self.assertEqual(f.read(), NOTES)
                self.assertEqual(result.stderr,
                                 f"pelorus: {shared}/ may be written by other users; the working "
                                 f"files go to {data}/ instead\n")
                # The update was made, with its files in the data folder, for the victim alone.
                self.assertEqual(len(self.lab.requests(PROVIDER[2])), 1)
                with open(os.path.join(data, "IP", HOST + "_ip")) as f:
                    self.assertEqual(f.read(), ONLINE_IP)
                for name in ("IP", "Logs"):
                    st = os.stat(os.path.join(data, name))
                    self.assertEqual((st.st_uid, st.st_mode & 0o777), (v.uid, 0o700))
                # No file the other user may read holds a piece of the key.
                for folder, _dirs, files in os.walk(shared):
                    for name in files:
                        if os.path.islink(os.path.join(folder, name)):
                            continue
                        with open(os.path.join(folder, name), "rb") as f:
                            self.assertNotIn(KEY[:15].encode(), f.read(), name)

    def test_folders_made_under_umask_000_are_private_and_a_shared_data_folder_is_not_used(self):
        v = self.victim
        shared = tempfile.mkdtemp(dir=self.root)
        os.chmod(shared, 0o1777)
        shutil.copy2(BIN, shared)
        os.chown(os.path.join(shared, "pelorus"), v.uid, v.gid)
        v.write(os.path.join(shared, "home.cfg"),
                f"NAME = home\nHOST = {HOST}\nUURL = {TEMPLATE[2]}\nUSER = u\nPASS = pw\n"
                "SSL = 1\n", 0o600)
        os.chmod(v.home, 0o755)
        shutil.rmtree(os.path.join(v.home, ".local"), ignore_errors=True)

        def run():
            return v.run("sh", "-c", 'umask 000 && exec "$0" -b -c home',
                         os.path.join(shared, "pelorus"), cwd=shared,
                         env={"PATH": "/usr/bin:/bin", "HOME": v.home, "LANG": "C.UTF-8"})

        self.lab.route(PROVIDER[2], netlab.reply("badauth"))
        first = run()
        self.assertEqual(first.returncode, 1, first.stderr)
        self.assertEqual(len(self.lab.requests(PROVIDER[2])), 1)
        data = os.path.join(v.home, ".local", "share", "pelorus")
        for folder in (".local", ".local/share", ".local/share/pelorus",
                       ".local/share/pelorus/IP", ".local/share/pelorus/Logs"):
            st = os.stat(os.path.join(v.home, folder))
            self.assertEqual((st.st_uid, st.st_mode & 0o777), (v.uid, 0o700), folder)
        # The refusal is kept where no one else can rename it away.
        self.lab.clear_log()
        self.assertEqual(run().returncode, 0)
        self.assertEqual(self.lab.requests(PROVIDER[2]), [])

        # As an older version left it: every folder on the way open to all.
        for folder in (".local", ".local/share", ".local/share/pelorus"):
            os.chmod(os.path.join(v.home, folder), 0o777)
        kept = sorted(os.listdir(os.path.join(data, "IP")))
        self.lab.route(PROVIDER[2], netlab.reply("good"))
        result = run()
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.splitlines()
        self.assertEqual(lines[1], f"pelorus: the folder {data}/ may be written by other users "
                                   "and is not used: the run keeps no log and no last address")
        self.assertIn("[not logged: cannot write", lines[-1])
        self.assertEqual(sorted(os.listdir(os.path.join(data, "IP"))), kept)


if __name__ == "__main__":
    unittest.main(verbosity=2)
