"""The executable links no Qt: batch mode runs where Qt cannot be loaded, and
GUI mode then says in one line what is missing and ends with status 0."""

import glob
import os
import shutil
import subprocess
import tempfile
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
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.decode(),
                         "pelorus: So so, einfach mal so rumdrücken gel *mhm* ;)\n")
        self.assertTrue(os.path.isdir(os.path.join(self.app, "Logs")))

    def test_gui_mode_names_what_is_missing_in_one_line(self):
        result = self.run_without_qt("-c", "home")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("pelorus: the graphical interface cannot be started: "),
                        lines[0])
        self.assertIn("libQt6", lines[0])

    def test_gui_mode_without_a_display_says_so_instead_of_aborting(self):
        result = subprocess.run([os.path.join(self.app, "pelorus"), "-c", "home"], cwd=self.app,
                                capture_output=True, timeout=60,
                                env={"PATH": "/usr/bin:/bin", "HOME": self.home})
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("no display", lines[0])

    def test_gui_mode_without_the_module_says_so(self):
        os.unlink(os.path.join(self.app, os.path.basename(MODULE)))
        result = subprocess.run([os.path.join(self.app, "pelorus")], cwd=self.app,
                                capture_output=True, timeout=60,
                                env={"PATH": "/usr/bin:/bin", "HOME": self.home})
        self.assertEqual(result.returncode, 0)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("pelorus-gui.so not found", lines[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
