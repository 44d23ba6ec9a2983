#!/usr/bin/env python3
"""What the proof at the name servers costs and how soon it confirms, against two
real BIND 9 servers of dyn.example (tests/e2e/bind_servers.py):

- batch runs (N each): the CPU time (user + system) and the peak resident memory
  of a run that sends nothing, of an update whose zone the resolver does not know
  (the proof ends at its first question), of an update the servers answer at once,
  and of one they never answer (the run asks its 3 s);
- watch mode (R changes each): the time from a change of the machine's IPv6
  address to the proof's "bestätigt" record, the provider publishing 0 s and 5 s
  after its request.

    PELORUS_BIN=build-release/pelorus tests/e2e/netlab/run.sh bench/proof-cost.py
    (N=10 batch runs and R=3 changes by default; N=0 for watch mode alone)
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import bind_servers as bind  # noqa: E402
from e2e_support import AppDir, ONLINE_IP, PROVIDER, SERVICE, netlab, query_of  # noqa: E402
from netlab import router as home  # noqa: E402

RUNS = int(os.environ.get("N", "10"))
CHANGES = int(os.environ.get("R", "3"))
PROVIDER_HOST = PROVIDER[2]
TEMPLATE = "https://" + PROVIDER_HOST + "/upd.php?host=<H>&ip=<I>"
TEMPLATE6 = TEMPLATE + "&ip6=<I6>"
SPACING = 66  # seconds: a minute between two runs for address events, and some
CONFIRMED = re.compile(r"Status\(DNS\): bestätigt nach (\d+) s".encode())


def environment(app):
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": app.home, "TMPDIR": app.tmp,
            "LANG": "C.UTF-8"}


def measured_run(app, *args):
    """One run's CPU seconds (user + system), peak resident KiB, wall seconds and stderr.
    Through /usr/bin/time: a child of this process would count Python's memory from
    before its exec as its own peak."""
    report = os.path.join(app.tmp, "time.txt")
    started = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", report, app.exe, *args],
                          cwd=app.path, env=environment(app), stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    wall = time.monotonic() - started
    with open(report) as f:
        user, system, rss = f.read().split()[-3:]
    return float(user) + float(system), int(rss), wall, proc.stderr


def proof_records(app, name="home"):
    logs = os.path.join(app.path, "Logs")
    records = []
    for file in sorted(os.listdir(logs)):
        if file.startswith(name + "_"):
            with open(os.path.join(logs, file), "rb") as f:
                records += [r for r in f.read().split(b"\r\n") if b"| Status(DNS): " in r]
    return records


def batch_costs(lab, root):
    """Each scenario: a fresh folder per run, so that every run is a first update."""
    scenarios = [
        ("unchanged run, no proof", "stub", "unchanged"),
        ("update, zone unknown to the resolver", "stub", "update"),
        ("update, servers answer the new address", "ns1", "published"),
        ("update, servers never answer it (3 s)", "ns1", "never"),
    ]
    results = []
    for n, (what, resolver, kind) in enumerate(scenarios):
        cpu, rss, wall = [], [], []
        for i in range(RUNS):
            app = AppDir(root)
            host = f"b{n}-{i}.dyn.example"
            app.write_cfg("home", NAME="home", HOST=host, UURL=TEMPLATE, USER="u", PASS="p",
                          SSL=1)
            for server in (bind.NS1, bind.NS2):
                bind.nsupdate(server, host, ONLINE_IP if kind == "published" else "198.51.100.1")
            if kind == "unchanged":
                app.store_last_ip(host, ONLINE_IP)
            before = bind.point_resolver(bind.NS1) if resolver == "ns1" else None
            try:
                c, r, w, err = measured_run(app, "-b", "-c", "home")
            finally:
                if before is not None:
                    bind.restore_resolver(before)
            if err:
                raise RuntimeError(f"{what}: {err!r}")
            cpu.append(c)
            rss.append(r)
            wall.append(w)
        # The mean: the CPU times come in steps of 10 ms.
        results.append((what, statistics.mean(cpu), statistics.median(rss),
                        statistics.median(wall), proof_records(app)))
    return results


def watch_latency(lab, root, router, delay):
    """The times from an address change to the proof's record, one per change."""
    app = AppDir(root)
    host = f"w{delay}.dyn.example"
    app.write_cfg("home", NAME="home", HOST=host, UURL=TEMPLATE6, USER="u", PASS="p", SSL=1)
    for server in (bind.NS1, bind.NS2):
        bind.nsupdate(server, host, ONLINE_IP)
    before = bind.point_resolver(bind.NS1)
    lab.clear_log()
    proc = subprocess.Popen([app.exe, "-b", "-w", "-c", "home"], cwd=app.path,
                            env=environment(app), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    latencies, seconds = [], []
    previous = None
    try:
        # The first run, at start, publishes the stable address: its proof is left
        # to end before the changes begin.
        lab.wait_for_events(PROVIDER_HOST, "request", 1, 60)
        stable = dict(query_of(lab.requests(PROVIDER_HOST)[-1]))["ip6"]
        for server in (bind.NS1, bind.NS2):
            bind.nsupdate(server, host, stable)
        wait_records(app, 1, 60)
        for k in range(CHANGES):
            if k:
                # Runs for address events keep a minute apart (RunPacing::kSpacing):
                # each change comes after that, so that it is measured alone.
                time.sleep(max(0.0, changed + SPACING - time.monotonic()))
            address = f"2a01:4f8:10:{0x60 + 16 * delay + k:x}::1"
            asked = len(lab.requests(PROVIDER_HOST))
            count = len(proof_records(app))
            commands = [f"addr add {address}/64 dev {home.MACHINE_IF} nodad"]
            if previous:
                commands.append(f"addr del {previous}/64 dev {home.MACHINE_IF}")
            changed = time.monotonic()
            subprocess.run(["ip", "-6", "-batch", "-"], input="\n".join(commands) + "\n",
                           text=True, check=True)
            previous = address
            found = lab.wait_for_events(PROVIDER_HOST, "request", asked + 1, 60)
            sent = dict(query_of(found[-1]))["ip6"]
            if sent != address:
                raise RuntimeError(f"the run sent {sent}, not {address}")
            threads = [bind.nsupdate(server, host, address, delay=delay)
                       for server in (bind.NS1, bind.NS2)]
            record = wait_records(app, count + 1, 120)
            latencies.append(time.monotonic() - changed)
            for thread in threads:
                if thread is not None:
                    thread.join()
            m = CONFIRMED.search(record)
            if not m:
                raise RuntimeError(f"not confirmed: {record!r}")
            seconds.append(int(m.group(1)))
    finally:
        proc.terminate()
        proc.wait(timeout=30)
        bind.restore_resolver(before)
        if previous:
            subprocess.run(["ip", "-6", "addr", "del", previous + "/64", "dev", home.MACHINE_IF],
                           check=False)
    return latencies, seconds


def wait_records(app, count, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        records = proof_records(app)
        if len(records) >= count:
            return records[count - 1]
        time.sleep(0.02)
    raise RuntimeError(f"no proof record {count} within {timeout} s")


def main():
    root = tempfile.mkdtemp(prefix="proof-cost.")
    lab = netlab.Lab()
    lab.reset()
    lab.route(SERVICE[0], netlab.reply(ONLINE_IP))
    lab.route(PROVIDER_HOST, netlab.reply("good"))
    servers = bind.BindServers(2).start()
    router = home.HomeRouter()
    router.start()
    try:
        router.wait_ready()
        print(f"batch runs, {RUNS} each (CPU: mean; memory and wall time: median):")
        print(f"  {'scenario':42} {'CPU ms':>7} {'peak RSS KiB':>13} {'wall s':>7}  proof record")
        for what, cpu, rss, wall, records in batch_costs(lab, root) if RUNS else ():
            status = records[-1].split(b"| Status(DNS): ")[1].decode() if records else "-"
            print(f"  {what:42} {cpu * 1000:7.1f} {rss:13.0f} {wall:7.2f}  {status[:60]}")
        for delay in (0, 5):
            latencies, seconds = watch_latency(lab, root, router, delay)
            print(f"watch mode, provider publishing {delay} s after its request: change to "
                  f"record {', '.join(f'{t:.2f}' for t in latencies)} s (median "
                  f"{statistics.median(latencies):.2f} s); N in the record: {seconds}")
    finally:
        router.stop()
        servers.close()


if __name__ == "__main__":
    main()
