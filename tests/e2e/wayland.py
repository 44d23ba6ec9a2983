"""A headless Wayland compositor for GUI tests: weston with its headless
backend, on a socket in a private runtime folder.

Headless weston has no input device, so tests drive the program through the
tray panel on the bus and read what it draws from its own Wayland log
(WAYLAND_DEBUG=client names every surface it makes).
"""

import os
import shutil
import socket
import subprocess
import tempfile

from x11 import wait_for


class Compositor:
    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="wayland.")
        os.chmod(self.runtime, 0o700)
        self.socket = "wayland-test"
        self.log = os.path.join(self.runtime, "weston.log")
        with open(self.log, "w") as log:
            self.proc = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", f"--socket={self.socket}",
                 "--idle-time=0", "--no-config"],
                env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime), stdout=log, stderr=log)
        self.wait_for(self._accepts, "weston's socket")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket,
                        QT_QPA_PLATFORM="wayland")
        self.env.pop("DISPLAY", None)

    def _accepts(self):
        if self.proc.poll() is not None:
            raise AssertionError("weston ended: " + open(self.log).read()[-2000:])
        with socket.socket(socket.AF_UNIX) as s:
            try:
                s.connect(os.path.join(self.runtime, self.socket))
                return True
            except OSError:
                return False

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        shutil.rmtree(self.runtime, ignore_errors=True)

    @staticmethod
    def surfaces(client_log):
        """Windows and popups a client made, from its WAYLAND_DEBUG=client log."""
        try:
            with open(client_log, errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return 0, 0
        return text.count(".get_toplevel("), text.count(".get_popup(")

    wait_for = staticmethod(wait_for)
