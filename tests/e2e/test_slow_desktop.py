"""A desktop slower than a test might expect, as on a loaded machine: a tray host
whose panel appears only after 15 s. The GUI tests wait for readiness (the
panel, the icon, the menu), never for a fixed time, so they still pass."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11  # noqa: E402
from e2e_support import BIN, MODULE, GuiTestCase  # noqa: E402


@unittest.skipUnless(BIN and MODULE and x11.available(), "needs the binary, the module and X tools")
class SlowTrayHost(GuiTestCase):
    def setUp(self):
        self.make_app("pelorus-slow.", encoding="latin-1", NAME="home", HOST="home.ddnss.de",
                      USER="u", PASS="pw")
        tools = os.path.join(self.root, "bin")
        os.mkdir(tools)
        with open(os.path.join(tools, "trayer"), "w") as f:
            f.write(f"#!/bin/sh\nsleep 15\nexec {shutil.which('trayer')} \"$@\"\n")
        os.chmod(os.path.join(tools, "trayer"), 0o755)
        path = os.environ["PATH"]
        os.environ["PATH"] = tools + ":" + path
        self.addCleanup(os.environ.__setitem__, "PATH", path)

    def test_the_tray_start_waits_for_a_late_panel(self):
        display = x11.Display()
        self.addCleanup(display.close)
        env = dict(display.env, HOME=self.root, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=self.runtime_folder())
        proc = self.launch(env, "-c", "home", stderr=subprocess.PIPE)
        x, y = display.tray_icon()
        display.open_tray_menu(x, y)
        display.xdotool("key", "Up", "Return")  # "Beenden"
        _out, err = proc.communicate(timeout=x11.READY_TIMEOUT)
        self.assertEqual(proc.returncode, 0, err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
