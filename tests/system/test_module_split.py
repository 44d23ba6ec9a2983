"""The executable links no Qt: batch mode runs where Qt cannot be loaded, and
GUI mode then says in one line what is missing and ends with status 0. Code is
loaded only from folders no one else may write: the module, and Qt's plugins."""

import glob
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BIN = os.environ.get("PELORUS_BIN", "")
MODULE = os.environ.get("PELORUS_GUI_MODULE", "")

# Run inside a private mount namespace in which every Qt library is an empty file.
WITHOUT_QT = r"""
set -e
empty=$(mktemp)
for lib in $(ls /usr/lib/*/libQt6*.so* /usr/lib/libQt6*.so* 2>/dev/null); do
  [ -f "$lib" ] && [ ! -L "$lib" ] && mount --bind "$empty" "$lib"
done
cd "$1"; shift
exec "$@"
"""


@unittest.skipUnless(BIN and MODULE, "PELORUS_BIN and PELORUS_GUI_MODULE are not set")
class ModuleSplit(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pelorus-split.")
        self.app = os.path.join(self.dir, "app")
        self.home = os.path.join(self.dir, "home")
        os.mkdir(self.app)
        os.mkdir(self.home)
        for path in (BIN, MODULE):
            shutil.copy2(path, self.app)
        with open(os.path.join(self.app, "home.cfg"), "w") as f:
            f.write("NAME = home\nUSER = u\n")  # no password: refused before any network use

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_without_qt(self, *args):
        user_ns = [] if os.geteuid() == 0 else ["--map-root-user"]
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
               "DISPLAY": ":0", "LANG": "C.UTF-8"}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        return subprocess.run(["unshare", *user_ns, "--mount", "--propagation", "private",
                               "sh", "-c", WITHOUT_QT, "sh", self.app, "./pelorus", *args],
                              env=env, capture_output=True, timeout=60)

    def test_the_executable_needs_no_qt_library(self):
        dynamic = subprocess.run(["readelf", "-d", BIN], capture_output=True, text=True,
                                 check=True).stdout
        needed = [line for line in dynamic.splitlines() if "(NEEDED)" in line]
        self.assertTrue(needed)
        self.assertEqual([line for line in needed if "Qt" in line], [])

    def test_batch_mode_runs_where_qt_cannot_be_loaded(self):
        self.assertTrue(glob.glob("/usr/lib/*/libQt6Core.so*"), "Qt is not installed here")
        result = self.run_without_qt("-b", "-c", "home")
        self.assertEqual(result.returncode, 1, result.stderr)  # the refusal is a failed run
        self.assertEqual(result.stderr.decode(),
                         "pelorus: Kein Passwort (PASS) eingetragen!\n")
        self.assertTrue(os.path.isdir(os.path.join(self.app, "Logs")))

    def test_gui_mode_names_what_is_missing_in_one_line(self):
        result = self.run_without_qt("-c", "home")
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("pelorus: the graphical interface cannot be started: "),
                        lines[0])
        self.assertIn("libQt6", lines[0])

    def test_gui_mode_without_a_display_says_so_instead_of_aborting(self):
        result = subprocess.run([os.path.join(self.app, "pelorus"), "-c", "home"], cwd=self.app,
                                capture_output=True, timeout=60,
                                env={"PATH": "/usr/bin:/bin", "HOME": self.home})
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("no display", lines[0])

    def test_gui_mode_without_the_module_says_so(self):
        os.unlink(os.path.join(self.app, os.path.basename(MODULE)))
        result = subprocess.run([os.path.join(self.app, "pelorus")], cwd=self.app,
                                capture_output=True, timeout=60,
                                env={"PATH": "/usr/bin:/bin", "HOME": self.home})
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("pelorus-gui.so not found", lines[0])

    def test_qt_takes_plugins_from_its_own_folder_only(self):
        # Plugin folders and a qt.conf naming another plugin folder, beside the executable.
        for sub in ("platforms", "styles", "imageformats", "other/platforms"):
            os.makedirs(os.path.join(self.app, sub))
        with open(os.path.join(self.app, "qt.conf"), "w") as f:
            f.write(f"[Paths]\nPlugins={self.app}/other\n")
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "QT_QPA_PLATFORM": "offscreen",
               "QT_DEBUG_PLUGINS": "1", "XDG_RUNTIME_DIR": self.home}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        proc = subprocess.Popen([os.path.join(self.app, "pelorus")], cwd=self.app, env=env,
                                stderr=subprocess.PIPE, text=True, errors="replace")
        searched, loaded = [], []
        try:
            deadline = time.monotonic() + 120
            # The accessibility plugins are the last Qt looks for once the window is up.
            while time.monotonic() < deadline:
                line = proc.stderr.readline()
                if not line:
                    break
                if "checking directory path" in line:
                    searched.append(line.split('"')[1])
                elif "loaded library" in line:
                    loaded.append(line.split('"')[1])
                if searched and searched[-1].endswith("/accessible"):
                    break
        finally:
            proc.kill()
            proc.wait()
            proc.stderr.close()
        self.assertTrue(searched and searched[-1].endswith("/accessible"), searched)
        self.assertTrue(any(path.endswith("/platforms") for path in searched), searched)
        self.assertEqual([p for p in searched + loaded if p.startswith(self.app)], [])


def build_module_that_reports(folder):
    """A stand-in module whose loading alone leaves a file at $PELORUS_TEST_MARK."""
    source = os.path.join(folder, "report.c")
    with open(source, "w") as f:
        f.write("#include <stdio.h>\n#include <stdlib.h>\n"
                "__attribute__((constructor)) static void loaded(void) {\n"
                "  FILE* f = fopen(getenv(\"PELORUS_TEST_MARK\"), \"w\"); if (f) fclose(f); }\n"
                "int PelorusGuiMain(int argc, char** argv) { (void)argc; (void)argv; return 0; }\n")
    module = os.path.join(folder, "pelorus-gui.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-o", module, source], check=True)
    os.chmod(module, 0o644)
    return module


@unittest.skipUnless(BIN and os.geteuid() == 0 and shutil.which("cc") and shutil.which("runuser"),
                     "needs PELORUS_BIN, root (to act as another user), cc and runuser")
class ModuleTrust(unittest.TestCase):
    """A module is taken from beside the executable only when it and its folder
    belong to root or the user and no one else may write them."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pelorus-trust.")
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.chmod(self.dir, 0o755)
        self.module = build_module_that_reports(self.dir)

    def start(self, folder, tmpdir):
        mark = os.path.join(self.dir, "module-was-loaded")
        if os.path.exists(mark):
            os.unlink(mark)
        result = subprocess.run([os.path.join(folder, "pelorus")], cwd=folder, capture_output=True,
                                text=True, timeout=60,
                                env={"PATH": "/usr/bin:/bin", "HOME": self.dir, "TMPDIR": tmpdir,
                                     "PELORUS_TEST_MARK": mark})
        # Without a display no GUI starts, whichever module was taken.
        self.assertEqual(result.returncode, 1, result.stderr)
        return os.path.exists(mark), result.stderr

    def test_a_module_put_in_a_shared_temporary_folder_by_another_user_is_not_run(self):
        # pelorus alone in a sticky world-writable folder used as TMPDIR; nobody adds a module.
        shared = os.path.join(self.dir, "tmp")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        shutil.copy2(BIN, shared)
        subprocess.run(["runuser", "-u", "nobody", "--", "cp", self.module, shared], check=True)
        self.assertEqual(os.stat(os.path.join(shared, "pelorus-gui.so")).st_uid,
                         pwd.getpwnam("nobody").pw_uid)
        loaded, err = self.start(shared, shared)
        self.assertFalse(loaded, "the other user's module ran")
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("pelorus-gui.so not found next to the executable", err)
        self.assertIn("may be written by others", err)

    def test_only_a_module_no_one_else_may_write_is_loaded(self):
        cases = [  # folder mode, module mode, module owner, loaded
            # Sticky: others may add files but not replace root's or the user's.
            (0o1777, 0o644, "root", True),
            (0o755, 0o666, "root", False),
            (0o775, 0o644, "root", False),
            (0o755, 0o644, "nobody", False),
            (0o755, 0o644, "root", True),
        ]
        for i, (folder_mode, module_mode, owner, expected) in enumerate(cases):
            with self.subTest(folder=oct(folder_mode), module=oct(module_mode), owner=owner):
                folder = os.path.join(self.dir, f"app{i}")
                os.mkdir(folder)
                shutil.copy2(BIN, folder)
                module = shutil.copy2(self.module, folder)
                os.chmod(module, module_mode)
                os.chown(module, pwd.getpwnam(owner).pw_uid, -1)
                os.chmod(folder, folder_mode)
                loaded, err = self.start(folder, "/tmp")
                self.assertEqual(loaded, expected, err)

    def test_every_folder_above_the_module_counts(self):
        # The module is a link into a folder of `upper`; the link's own folder is fine.
        cases = [  # upper's mode, upper's owner, loaded
            (0o777, "root", False),  # others may swap the module's folder for their own
            (0o755, "nobody", False),  # its owner may
            (0o1777, "root", True),  # sticky: no one swaps what is not theirs
            (0o755, "root", True),
        ]
        for i, (mode, owner, expected) in enumerate(cases):
            with self.subTest(mode=oct(mode), owner=owner):
                app = os.path.join(self.dir, f"app{i}")
                upper = os.path.join(self.dir, f"upper{i}")
                os.makedirs(os.path.join(upper, "lib"))
                os.mkdir(app)
                shutil.copy2(BIN, app)
                shutil.copy2(self.module, os.path.join(upper, "lib"))
                os.symlink(os.path.join(upper, "lib", "pelorus-gui.so"),
                           os.path.join(app, "pelorus-gui.so"))
                os.chown(upper, pwd.getpwnam(owner).pw_uid, -1)
                os.chmod(upper, mode)
                loaded, err = self.start(app, "/tmp")
                self.assertEqual(loaded, expected, err)


# Run as the other user: swaps two folders of `shared` until `stop` exists or
# the time is up, and counts the swaps.
SWAPPER = r"""
import ctypes, os, sys, time
shared, a, b, stop, limit = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5])
libc = ctypes.CDLL(None, use_errno=True)
fd = os.open(shared, os.O_RDONLY | os.O_DIRECTORY)
swaps = 0
deadline = time.monotonic() + limit
while not os.path.exists(stop) and time.monotonic() < deadline:
    if libc.renameat2(fd, a.encode(), fd, b.encode(), 2) == 0:  # RENAME_EXCHANGE
        swaps += 1
print(swaps)
"""


class ThrowAwayUser:
    """A system user that exists for one test."""

    def __init__(self, test, stem):
        self.name = f"{stem}{os.getpid() % 100000}"
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                        self.name], check=True, capture_output=True)
        test.addCleanup(subprocess.run, ["userdel", self.name], capture_output=True)
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid

    def command(self, *args):
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups",
                "--", *args]


def build_module_that_names_itself(folder, name):
    """A stand-in module whose loading writes `name` to $PELORUS_TEST_MARK."""
    source = os.path.join(folder, "named.c")
    with open(source, "w") as f:
        f.write("#include <stdio.h>\n#include <stdlib.h>\n"
                "__attribute__((constructor)) static void loaded(void) {\n"
                "  FILE* f = fopen(getenv(\"PELORUS_TEST_MARK\"), \"w\");\n"
                f"  if (f) {{ fputs(\"{name}\", f); fclose(f); }} }}\n"
                "int PelorusGuiMain(int argc, char** argv) { (void)argc; (void)argv; return 0; }\n")
    module = os.path.join(folder, "pelorus-gui.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-o", module, source], check=True)
    os.unlink(source)
    os.chmod(module, 0o644)
    return module


@unittest.skipUnless(BIN and os.geteuid() == 0 and shutil.which("cc") and shutil.which("useradd")
                     and shutil.which("setpriv"), "needs PELORUS_BIN, root, cc, useradd, setpriv")
class ModuleSwapRace(unittest.TestCase):
    """The victim's module is a link into a folder of a folder anyone may write;
    another user swaps that folder with one of its own while the victim starts
    the program again and again. The other user's module must never run."""

    STARTS = 300

    def test_a_folder_swapped_during_the_start_never_runs_the_other_users_module(self):
        victim, other = ThrowAwayUser(self, "pelv"), ThrowAwayUser(self, "pelo")
        top = tempfile.mkdtemp(prefix="pelorus-race.")
        self.addCleanup(shutil.rmtree, top, True)
        os.chmod(top, 0o755)
        shared = os.path.join(top, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o777)
        for name, user in (("mine", victim), ("theirs", other)):
            folder = os.path.join(shared, name)
            os.mkdir(folder)
            module = build_module_that_names_itself(folder, name)
            for path in (folder, module):
                os.chown(path, user.uid, user.gid)
        app = os.path.join(top, "app")
        os.mkdir(app)
        shutil.copy2(BIN, app)
        os.symlink(os.path.join(shared, "mine", "pelorus-gui.so"),
                   os.path.join(app, "pelorus-gui.so"))
        for path in (app, os.path.join(app, "pelorus")):
            os.chown(path, victim.uid, victim.gid)
        marks = os.path.join(top, "marks")
        os.mkdir(marks)
        os.chown(marks, victim.uid, victim.gid)
        mark = os.path.join(marks, "ran")

        stop = os.path.join(top, "stop")
        swapper = subprocess.Popen(
            other.command(sys.executable, "-c", SWAPPER, shared, "mine", "theirs", stop, "300"),
            stdout=subprocess.PIPE, text=True)
        ran = {}
        try:
            for _ in range(self.STARTS):
                if os.path.exists(mark):
                    os.unlink(mark)
                subprocess.run(victim.command(os.path.join(app, "pelorus")), cwd="/",
                               capture_output=True, timeout=60,
                               env={"PATH": "/usr/bin:/bin", "HOME": "/nonexistent",
                                    "PELORUS_TEST_MARK": mark})
                if os.path.exists(mark):
                    with open(mark) as f:
                        who = f.read()
                    ran[who] = ran.get(who, 0) + 1
        finally:
            open(stop, "w").close()
            swaps = int(swapper.communicate(timeout=60)[0] or 0)
        self.assertGreater(swaps, 0, "the other user never swapped the folders")
        self.assertNotIn("theirs", ran, f"the other user's module ran; runs by module: {ran}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
