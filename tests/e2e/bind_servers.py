"""Real BIND 9 name servers for the end-to-end tests, inside netlab/run.sh only.

Laid out as tests/dns/test_dns_servers.cpp lays them out: the zone dyn.example
at 127.0.5.1 (ns1) and 127.0.5.2 (ns2), each a primary of its own (no
transfers, no notify), so that one can lag behind the other. Both answer
queries on port 53 and take updates on 53 and 5300, signed with one of the
TSIG keys below; "stranger" is known to the servers but granted nothing.

    servers = BindServers()          # two; BindServers(1) for ns1 alone
    servers.start()                  # returns once each answers the zone's SOA
    nsupdate(NS1, "home.dyn.example", "198.51.100.7")           # a provider's change
    nsupdate(NS2, "home.dyn.example", "198.51.100.7", delay=5)  # ... 5 s later
    dig(NS1, "home.dyn.example", "A")  # ["198.51.100.7"]
    with resolver_at(NS1): ...       # the lab's resolv.conf points at ns1 meanwhile
    servers.stop()
"""

import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
from contextlib import contextmanager

SLOWDOWN = float(os.environ.get("PELORUS_SLOWDOWN", "1"))

ZONE = "dyn.example"
NS1 = "127.0.5.1"
NS2 = "127.0.5.2"
UPDATE_PORT = 5300
NAMED = "/usr/sbin/named"


class Key:
    def __init__(self, name, algorithm, secret):
        self.name = name
        self.algorithm = algorithm
        self.secret = secret


SHA256 = Key("pelorus-key", "hmac-sha256", "cGVsb3J1cy10ZXN0LWtleS1zaGEyNTYtMDEyMzQ1Njc=")
SHA512 = Key("pelorus-512", "hmac-sha512",
             "cGVsb3J1cy10ZXN0LWtleS1zaGE1MTItMDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODk=")
SHA1 = Key("pelorus-sha1", "hmac-sha1", "cGVsb3J1cy10ZXN0LWtleS1zaGExLTA=")
# Known to the servers, but granted nothing: its updates are refused.
STRANGER = Key("stranger", "hmac-sha256", "c3RyYW5nZXItc3RyYW5nZXItc3RyYW5nZXItMDE=")
KEYS = (SHA256, SHA512, SHA1, STRANGER)

ZONE_TEXT = """$TTL 300
@ SOA ns1 hostmaster 1 3600 600 86400 60
@ NS ns1
@ NS ns2
ns1 A 127.0.5.1
ns2 A 127.0.5.2
home A 192.0.2.1
home AAAA 2001:db8::1
alias CNAME home
"""


def _address(server):
    return server.address if isinstance(server, NameServer) else server


def dig(server, host, rtype="A"):
    """What `server` answers for HOST RTYPE, without recursion: the records' data, sorted."""
    out = subprocess.run(["dig", "+short", "+norecurse", "+time=1", "+tries=1",
                          "@" + _address(server), host, rtype],
                         capture_output=True, text=True, timeout=10).stdout
    # dig reports a query without answer on stdout too, behind ";;".
    return sorted(line for line in out.splitlines() if line and not line.startswith(";"))


def _nsupdate_now(server, host, address, ttl, key):
    rtype = "AAAA" if ":" in address else "A"
    commands = (f"server {_address(server)}\n"
                f"update delete {host} {rtype}\n"
                f"update add {host} {ttl} {rtype} {address}\n"
                "send\n")
    subprocess.run(["nsupdate", "-t", "5", "-y", f"{key.algorithm}:{key.name}:{key.secret}"],
                   input=commands, text=True, check=True, capture_output=True, timeout=30)


def nsupdate(server, host, address, delay=0, ttl=60, key=SHA256):
    """Replaces HOST's A (or, for an IPv6 address, AAAA) record at one server, as a
    provider's back end would. With `delay` it happens that many seconds later in a
    thread of its own, which is returned (join it to know it happened); an error
    there is kept in the thread's `error`."""
    if not delay:
        _nsupdate_now(server, host, address, ttl, key)
        return None

    def later():
        time.sleep(delay)
        try:
            _nsupdate_now(server, host, address, ttl, key)
        except Exception as e:  # noqa: BLE001 -- handed to the test through the thread
            thread.error = e

    thread = threading.Thread(target=later, daemon=True)
    thread.error = None
    thread.start()
    return thread


class NameServer:
    """One named in the foreground, authoritative for dyn.example at `address`."""

    def __init__(self, address, root):
        self.address = address
        self.dir = tempfile.mkdtemp(prefix="named.", dir=root)
        self.log_path = os.path.join(self.dir, "named.log")
        self.conf_path = os.path.join(self.dir, "named.conf")
        self.proc = None
        zone_file = os.path.join(self.dir, ZONE + ".zone")
        with open(zone_file, "w") as f:
            f.write(ZONE_TEXT)
        keys = "".join(f'key "{k.name}" {{ algorithm {k.algorithm}; secret "{k.secret}"; }};\n'
                       for k in KEYS)
        grants = " ".join(f"grant {k.name} zonesub ANY;" for k in KEYS if k is not STRANGER)
        with open(self.conf_path, "w") as f:
            f.write(f"""options {{
  directory "{self.dir}";
  listen-on port 53 {{ {address}; }};
  listen-on port {UPDATE_PORT} {{ {address}; }};
  listen-on-v6 {{ none; }};
  pid-file none; session-keyfile none;
  recursion no; dnssec-validation no; notify no;
}};
controls {{ }};
{keys}zone "{ZONE}" {{ type primary; file "{zone_file}";
  update-policy {{ {grants} }}; }};
""")

    def start(self):
        """Starts named and returns once it answers the zone's SOA (a restart keeps
        the updates it took: they are in the zone's journal)."""
        if self.running():
            return
        # named listens on the addresses of interfaces only.
        subprocess.run(["ip", "addr", "replace", self.address + "/32", "dev", "lo"], check=True)
        with open(self.log_path, "ab") as log:
            self.proc = subprocess.Popen([NAMED, "-g", "-4", "-n", "1", "-c", self.conf_path],
                                         stdout=log, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 30 * SLOWDOWN
        while not dig(self, ZONE, "SOA"):
            if self.proc.poll() is not None:
                raise RuntimeError(f"named at {self.address} ended:\n{self.log()}")
            if time.monotonic() > deadline:
                raise RuntimeError(f"named at {self.address} not answering:\n{self.log()}")
            time.sleep(0.02)

    def stop(self):
        """Ends named; returns once it has (its ports are closed)."""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=30 * SLOWDOWN)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None

    def restart(self):
        self.stop()
        self.start()

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def log(self):
        """Everything named wrote so far (each update it took or refused is a line)."""
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def log_count(self, text):
        """How many lines of the log hold `text`."""
        return sum(text in line for line in self.log().splitlines())

    def update_messages(self, key_name):
        """How many update messages signed with the key KEY_NAME this server took, refused
        or failed to verify, by the client's port: one message logs a line per change."""
        messages = set()
        for line in self.log().splitlines():
            m = re.search(r" client @\S+ (\S+?)(?:/key (\S+))?: (.*)", line)
            if not m:
                continue
            client, key, what = m.groups()
            if (key == key_name and what.startswith("updating zone")) or (
                    key is None and f"TSIG {key_name}:" in what):
                messages.add(client)
        return len(messages)


class BindServers:
    """One or two servers of dyn.example (ns1, ns2), each in a folder of its own."""

    def __init__(self, count=2):
        # They add addresses to lo and listen on port 53: only in a harness of their own.
        _resolv_path()
        self.root = tempfile.mkdtemp(prefix="bind.")
        self.servers = [NameServer(address, self.root) for address in (NS1, NS2)[:count]]

    def __getitem__(self, index):
        return self.servers[index]

    def start(self):
        for server in self.servers:
            server.start()
        return self

    def stop(self):
        for server in self.servers:
            server.stop()

    def close(self):
        self.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *_exc):
        self.close()


def _resolv_path():
    work = os.environ.get("NETLAB_DIR")
    if not work:
        raise RuntimeError("not inside a netlab harness (NETLAB_DIR unset); use netlab/run.sh")
    return os.path.join(work, "resolv.conf")


def point_resolver(address=NS1):
    """Points the lab's resolv.conf at `address`, so that the system resolver finds
    the zone's NS set there; returns what it held, for restore_resolver()."""
    path = _resolv_path()
    with open(path) as f:
        before = f.read()
    # Written in place: /etc/resolv.conf is a bind mount of this very inode.
    with open(path, "w") as f:
        f.write(f"nameserver {address}\noptions timeout:1 attempts:1\n")
    return before


def restore_resolver(before):
    with open(_resolv_path(), "w") as f:
        f.write(before)


@contextmanager
def resolver_at(address=NS1):
    before = point_resolver(address)
    try:
        yield
    finally:
        restore_resolver(before)
