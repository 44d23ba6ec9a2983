"""A home network inside the harness, as a router makes it: a veth pair whose
one end (`ROUTER_IF`) runs radvd and announces a global prefix, while the
other end (`MACHINE_IF`) takes it as a host does (accept_ra=2,
use_tempaddr=2). The kernel then gives the machine's end a stable SLAAC
address, a temporary (privacy) one and a default route over the router.

Only inside netlab/run.sh (a network namespace of its own).
"""

import json
import os
import subprocess
import time

ROUTER_IF = "veth0"
MACHINE_IF = "veth1"
PREFIX = "2a01:4f8:10:20::/64"
ROUTER_ADDRESS = "2a01:4f8:10:20::1"  # permanent, on the router's end


def _ip(*args, check=True):
    return subprocess.run(["ip", *args], check=check, capture_output=True, text=True)


def _sysctl(name, value):
    with open("/proc/sys/" + name.replace(".", "/"), "w") as f:
        f.write(str(value))


class HomeRouter:
    def __init__(self, work=None):
        self.dir = work or os.environ["NETLAB_DIR"]
        self.radvd = None
        self._log = None

    def start(self):
        _ip("link", "add", ROUTER_IF, "type", "veth", "peer", "name", MACHINE_IF)
        _sysctl(f"net.ipv6.conf.{MACHINE_IF}.accept_ra", 2)
        _sysctl(f"net.ipv6.conf.{MACHINE_IF}.use_tempaddr", 2)
        _sysctl(f"net.ipv6.conf.{ROUTER_IF}.forwarding", 1)
        # Addresses set by hand stay on a link that goes down, as on a real
        # machine with a cable pulled: the program must pass them over then.
        for dev in (ROUTER_IF, MACHINE_IF):
            _sysctl(f"net.ipv6.conf.{dev}.keep_addr_on_down", 1)
        _ip("link", "set", ROUTER_IF, "up")
        _ip("link", "set", MACHINE_IF, "up")
        _ip("-6", "addr", "add", f"{ROUTER_ADDRESS}/64", "dev", ROUTER_IF, "nodad")
        conf = os.path.join(self.dir, "radvd.conf")
        with open(conf, "w") as f:
            f.write(f"interface {ROUTER_IF} {{ AdvSendAdvert on; MinRtrAdvInterval 3; "
                    f"MaxRtrAdvInterval 4;\n  prefix {PREFIX} {{ AdvOnLink on; "
                    f"AdvAutonomous on; }}; }};\n")
        self._log = log = open(os.path.join(self.dir, "radvd.log"), "w")
        # -n: in the foreground, so it ends with the harness; it warns that
        # forwarding is off in the namespace and goes on.
        self.radvd = subprocess.Popen(
            ["radvd", "-C", conf, "-p", os.path.join(self.dir, "radvd.pid"), "-n", "-m", "stderr"],
            stdout=log, stderr=log)
        self.wait_ready()

    def stop(self):
        if self.radvd is not None:
            self.radvd.terminate()
            self.radvd.wait(10)
            self.radvd = None
        if self._log is not None:
            self._log.close()
            self._log = None

    # -- what the kernel holds ---------------------------------------------

    def addresses(self, dev=MACHINE_IF):
        """The IPv6 addresses of `dev` as `ip -j` gives them (dicts with local, flags...)."""
        out = _ip("-j", "-6", "addr", "show", "dev", dev).stdout
        data = json.loads(out or "[]")
        return [a for link in data for a in link.get("addr_info", [])]

    def stable_address(self):
        """The stable SLAAC address (the one temporary addresses derive from), or None."""
        for a in self.addresses():
            if a.get("mngtmpaddr") and not a.get("tentative") and not a.get("deprecated"):
                return a["local"]
        return None

    def temporary_address(self):
        for a in self.addresses():
            if a.get("temporary") and not a.get("tentative"):
                return a["local"]
        return None

    def default_route(self):
        out = _ip("-j", "-6", "route", "show", "default").stdout
        routes = json.loads(out or "[]")
        return routes[0] if routes else None

    def wait_ready(self, timeout=30.0):
        """Until the machine's end has its stable and temporary addresses and the default route.

        radvd announces every 3 to 4 s; duplicate-address detection adds a second."""
        deadline = time.monotonic() + timeout
        while True:
            route = self.default_route()
            if (self.stable_address() and self.temporary_address() and route
                    and route.get("dev") == MACHINE_IF):
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"no SLAAC addresses after {timeout} s: {self.addresses()} "
                                     f"route {route}")
            time.sleep(0.1)

    # -- changes a test makes ----------------------------------------------

    def add(self, address, *options, dev=MACHINE_IF):
        """An address by hand (nodad, so it is usable at once): ULA, deprecated, static..."""
        _ip("-6", "addr", "add", address, "dev", dev, "nodad", *options)

    def remove(self, address, dev=MACHINE_IF):
        _ip("-6", "addr", "del", address, "dev", dev, check=False)

    def links(self, up):
        """Both ends down (the SLAAC addresses and the default route go) or up again."""
        state = "up" if up else "down"
        _ip("link", "set", MACHINE_IF, state)
        _ip("link", "set", ROUTER_IF, state)
        if up:
            self.wait_ready()
        else:
            deadline = time.monotonic() + 10
            while self.stable_address() or self.default_route():
                if time.monotonic() > deadline:
                    raise AssertionError("SLAAC addresses stay after link down")
                time.sleep(0.05)


