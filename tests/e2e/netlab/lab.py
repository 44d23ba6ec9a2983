"""The hermetic local internet: address plan, set-up, and the handle tests use.

`python3 lab.py setup DIR` writes everything the namespace needs into DIR
(hosts file, resolv.conf, test CA, one certificate per host, CA bundle,
nftables rules, empty routes). run.sh calls it inside the fresh namespace.

Inside the namespace a test uses `Lab()` (it finds DIR through NETLAB_DIR) to
set per-host answers, take hosts off the network (refused or dropped
connections) and read the request log the server keeps.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hosts  # noqa: E402  (the program's host names, kept beside this file)

# Connections to this address on 80 and 443 are dropped by nftables, so a
# connect waits out its whole time-out.
SILENT_ADDR = "127.0.0.11"
SILENT_HOST = "silent.netlab.test"


def _address_plan():
    plan = {"localhost": "127.0.0.1"}
    for i, (_scheme, host, _path) in enumerate(hosts.IP_SERVICES):
        plan[host] = f"127.0.1.{i + 1}"
    for i, (_domain, host, _path, _ssl) in enumerate(hosts.PROVIDERS):
        plan[host] = f"127.0.2.{i + 1}"
    for i, host in enumerate(getattr(hosts, "PRESET_HOSTS", [])):
        plan[host] = f"127.0.4.{i + 1}"
    # Room for hosts that later features talk to (e.g. a version-check site).
    for i, host in enumerate(getattr(hosts, "OTHER_HOSTS", [])):
        plan[host] = f"127.0.3.{i + 1}"
    return plan


# Served host name -> its address inside the namespace.
ADDRESSES = _address_plan()
SERVICE_HOSTS = [host for _s, host, _p in hosts.IP_SERVICES]
SERVICE_URLS = [f"{s}://{h}{p}" for s, h, p in hosts.IP_SERVICES]
PROVIDER_HOSTS = [host for _d, host, _p, _ssl in hosts.PROVIDERS]


def _provider_url(domain, host, path, ssl):
    return ("https://" if ssl else "http://") + host + path


# The update-URL templates as a saved configuration holds them (scheme fixed by the SSL box).
PROVIDER_TEMPLATES = [_provider_url(*row) for row in hosts.PROVIDERS]

# --------------------------------------------------------------------------
# Set-up, run once per namespace.

NFT_TABLE = "netlab"


def _nft_rules():
    return f"""table inet {NFT_TABLE} {{
  set dropped {{ type ipv4_addr; elements = {{ {SILENT_ADDR} }}; }}
  set refused {{ type ipv4_addr; }}
  chain input {{
    type filter hook input priority 0; policy accept;
    ip daddr @dropped tcp dport {{ 80, 443 }} drop
    ip daddr @refused tcp dport {{ 80, 443 }} reject with tcp reset
    ip daddr {SILENT_ADDR} meta l4proto {{ tcp, udp }} th dport 53 drop
  }}
}}
"""


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _make_ca(work):
    certs = os.path.join(work, "certs")
    os.makedirs(certs, exist_ok=True)
    _openssl("req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
             "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", "/CN=netlab test CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=certs)

    # A second CA that nothing trusts: its certificates name the right hosts,
    # so only the signature tells them apart ("untrusted-HOST" as a route's cert).
    _openssl("req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
             "-nodes", "-keyout", "untrusted-ca.key", "-out", "untrusted-ca.pem", "-days", "2",
             "-subj", "/CN=netlab test CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=certs)

    def sign(host, ca="ca", prefix=""):
        _openssl("req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                 "-nodes", "-keyout", f"{prefix}{host}.key", "-out", f"{prefix}{host}.pem",
                 "-days", "2", "-subj", f"/CN={host}", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key",
                 "-addext", f"subjectAltName=DNS:{host}",
                 "-addext", "basicConstraints=critical,CA:FALSE",
                 "-addext", "extendedKeyUsage=serverAuth", cwd=certs)

    with ThreadPoolExecutor(max_workers=8) as pool:
        list(pool.map(sign, list(ADDRESSES) + [SILENT_HOST]))
        list(pool.map(lambda h: sign(h, "untrusted-ca", "untrusted-"), list(ADDRESSES)))

    with open("/etc/ssl/certs/ca-certificates.crt", "rb") as f:
        system_bundle = f.read()
    with open(os.path.join(certs, "ca.pem"), "rb") as f:
        test_ca = f.read()
    bundle = system_bundle.rstrip(b"\n") + b"\n" + test_ca
    with open(os.path.join(work, "bundle.pem"), "wb") as f:
        f.write(bundle)

    # The system's hashed CA folder as well, with the test CA under its subject
    # hash: OpenSSL looks CAs up there one by one, without reading the bundle.
    hashed = os.path.join(work, "ssl-certs")
    shutil.copytree("/etc/ssl/certs", hashed, symlinks=True)
    shutil.copy(os.path.join(certs, "ca.pem"), os.path.join(hashed, "netlab-test-ca.pem"))
    subject_hash = subprocess.run(["openssl", "x509", "-hash", "-noout", "-in", "ca.pem"], cwd=certs,
                                  check=True, capture_output=True, text=True).stdout.strip()
    n = 0
    while os.path.lexists(os.path.join(hashed, f"{subject_hash}.{n}")):
        n += 1
    os.symlink("netlab-test-ca.pem", os.path.join(hashed, f"{subject_hash}.{n}"))
    with open(os.path.join(hashed, "ca-certificates.crt"), "wb") as f:
        f.write(bundle)


def setup(work):
    with open(os.path.join(work, "hosts"), "w") as f:
        for host, addr in ADDRESSES.items():
            f.write(f"{addr} {host}\n")
        f.write(f"{SILENT_ADDR} {SILENT_HOST}\n")
    with open(os.path.join(work, "resolv.conf"), "w") as f:
        f.write("nameserver 127.0.0.1\n")
    with open(os.path.join(work, "rules.nft"), "w") as f:
        f.write(_nft_rules())
    with open(os.path.join(work, "routes.json"), "w") as f:
        json.dump({}, f)
    open(os.path.join(work, "requests.jsonl"), "w").close()
    _make_ca(work)


# --------------------------------------------------------------------------
# Answers a test can give; each is a plain dict so any language can write the
# routes file.

def reply(body=b"", status=200, headers=None, repeat=1, reason=None):
    """An HTTP answer with Content-Length; `body` is str (UTF-8) or bytes."""
    if isinstance(body, str):
        body = body.encode()
    answer = {"status": status, "body_b64": base64.b64encode(body).decode(), "repeat": repeat}
    if headers:
        answer["headers"] = [[k, v] for k, v in (headers.items() if isinstance(headers, dict) else headers)]
    if reason:
        answer["reason"] = reason
    return answer


def raw(data):
    """These bytes exactly, then the connection is closed."""
    return {"raw_b64": base64.b64encode(data).decode()}


def hang_up():
    """Read the request, then close without a byte of answer."""
    return {"close": True}


def stall():
    """Read the request and never answer (until the client hangs up)."""
    return {"stall": True}


def trickle(every_seconds):
    """A 200 answer without length, its body one byte every `every_seconds`, never ending."""
    return {"trickle": every_seconds}


def stream():
    """A 200 answer without length whose body streams as fast as it can, never ending."""
    return {"stream": True}


def delay(seconds, then_answer):
    """`then_answer` after the request has waited `seconds` (at most 60)."""
    return dict(then_answer, delay=seconds)


def echo(body="", status=200):
    """`body`, then the request line and headers as received (some providers' pages echo them)."""
    answer = reply(body, status=status)
    answer["echo"] = True
    return answer


class Lab:
    """Handle on the running harness, for code inside the namespace."""

    def __init__(self, work=None):
        self.dir = work or os.environ.get("NETLAB_DIR")
        if not self.dir or not os.path.isdir(self.dir):
            raise RuntimeError("not inside a netlab harness (NETLAB_DIR unset); use netlab/run.sh")
        self.routes_path = os.path.join(self.dir, "routes.json")
        self.log_path = os.path.join(self.dir, "requests.jsonl")
        self.hosts_path = os.path.join(self.dir, "hosts")
        with open(self.hosts_path) as f:
            self._base_hosts = f.read()
        self.resolv_path = os.path.join(self.dir, "resolv.conf")
        with open(self.resolv_path) as f:
            self._base_resolv = f.read()
        self.ca_pem = os.path.join(self.dir, "certs", "ca.pem")
        self._routes = {}

    # -- answers -----------------------------------------------------------

    def route(self, host, answer, path=None, cert=None):
        """Answer requests to `host` (any path, or just `path`) with `answer`.

        `cert` makes the host present the certificate of another name."""
        if host not in ADDRESSES:
            raise KeyError(f"{host} is not served by the lab")
        entry = self._routes.setdefault(host, {})
        if path is None:
            entry["any"] = answer
        else:
            entry.setdefault("paths", {})[path] = answer
        if cert is not None:
            entry["cert"] = cert
        self._write_routes()

    def _write_routes(self):
        tmp = self.routes_path + ".tmp"
        with open(tmp, "w") as f:
            json.dump(self._routes, f)
        os.replace(tmp, self.routes_path)  # the server reloads on the new inode

    # -- reachability ------------------------------------------------------

    def _nft(self, *args):
        subprocess.run(["nft", *args], check=True)

    def refuse(self, *hosts_):
        """Connections to these hosts are refused at once, as with no listener."""
        for h in hosts_:
            self._nft("add", "element", "inet", NFT_TABLE, "refused", "{", ADDRESSES[h], "}")

    def drop(self, *hosts_):
        """Connections to these hosts get no answer at all (SYN dropped)."""
        for h in hosts_:
            self._nft("add", "element", "inet", NFT_TABLE, "dropped", "{", ADDRESSES[h], "}")

    def add_host(self, name, address):
        """Extra name for the resolver; the address need not be served."""
        # Written in place: /etc/hosts is a bind mount of this very inode.
        with open(self.hosts_path, "a") as f:
            f.write(f"{address} {name}\n")

    def swallow_dns(self, *hosts_):
        """These names are left to a name server that never answers: a lookup
        waits out the resolver's time-out (30 s)."""
        lines = [line for line in self._base_hosts.splitlines(keepends=True)
                 if not set(line.split()[1:]) & set(hosts_)]
        # Written in place, as both files are bind mounts of these inodes.
        with open(self.hosts_path, "w") as f:
            f.write("".join(lines))
        with open(self.resolv_path, "w") as f:
            f.write(f"nameserver {SILENT_ADDR}\noptions timeout:30 attempts:1\n")

    def reset(self):
        """Back to a lab where every host is up and answers 404, with an empty log."""
        self._routes = {}
        self._write_routes()
        self._nft("flush", "set", "inet", NFT_TABLE, "refused")
        self._nft("flush", "set", "inet", NFT_TABLE, "dropped")
        self._nft("add", "element", "inet", NFT_TABLE, "dropped", "{", SILENT_ADDR, "}")
        with open(self.hosts_path, "w") as f:
            f.write(self._base_hosts)
        with open(self.resolv_path, "w") as f:
            f.write(self._base_resolv)
        self.clear_log()

    # -- request log -------------------------------------------------------

    def clear_log(self):
        with open(self.log_path, "w"):
            pass

    def events(self, host=None, kind=None):
        """Logged events, oldest first: kind "connect", "request" or "tls-error"."""
        out = []
        with open(self.log_path) as f:
            for line in f:
                if not line.strip():
                    continue
                ev = json.loads(line)
                if host is not None and ev["host"] != host:
                    continue
                if kind is not None and ev["event"] != kind:
                    continue
                out.append(ev)
        return out

    def requests(self, host=None):
        return self.events(host, "request")

    def wait_for_events(self, host, kind, count, timeout=2.0):
        """The events once there are `count` of them, or what there is after `timeout`.

        A client may close a connection before the server has accepted it, so the
        "connect" event of a bare probe can be logged after the client is gone."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.events(host, kind)
            if len(found) >= count or time.monotonic() > deadline:
                return found
            time.sleep(0.02)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "setup":
        setup(sys.argv[2])
    else:
        sys.exit("usage: lab.py setup DIR")
