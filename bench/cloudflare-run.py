#!/usr/bin/env python3
"""Times batch runs against the fake Cloudflare API beside runs against a URL
provider, in the same harness and the same run, and prints the medians and
their ratios: a run with the ids kept (one request), and a first run that finds
the zone and the record (five requests).

    PELORUS_BIN=build-release/pelorus tests/e2e/netlab/run.sh bench/cloudflare-run.py
    (N=30 runs of each by default)
"""
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_support import AppDir, ONLINE_IP, SERVICE, PROVIDER, TEMPLATE, netlab  # noqa: E402
from cloudflare_fake import FakeCloudflare  # noqa: E402

HOST = "home.lan.example.org"
RUNS = int(os.environ.get("N", "30"))


def median_run(app, name, host, keep_ids):
    """The median time of RUNS batch runs that each find a changed address."""
    times = []
    for _ in range(RUNS):
        if os.path.exists(app.last_ip_path(host)):
            os.unlink(app.last_ip_path(host))
        ids = os.path.join(app.path, "IP", host + "_cloudflare")
        if not keep_ids and os.path.exists(ids):
            os.unlink(ids)
        result = app.batch(name)
        assert result.returncode == 0, result.stderr
        times.append(result.elapsed)
    return statistics.median(times)


def main():
    lab = netlab.Lab()
    lab.reset()
    lab.route(SERVICE[0], netlab.reply(ONLINE_IP))
    lab.route(PROVIDER[2], netlab.reply("good " + ONLINE_IP))
    api = FakeCloudflare(lab)
    api.install()
    api.allow("token")
    zone = api.add_zone("example.org")
    api.add_record(zone, "A", HOST, "192.0.2.1")
    root = tempfile.mkdtemp()
    url = AppDir(root)
    url.write_cfg("u", NAME="u", HOST="home.ddnss.de", UURL=TEMPLATE[2], USER="u", PASS="p", SSL=1)
    cloudflare = AppDir(root)
    cloudflare.write_cfg("c", NAME="c", HOST=HOST, UURL="cloudflare://<H>?a=<I>", PASS="token",
                         SSL=1)
    baseline = median_run(url, "u", "home.ddnss.de", True)
    kept = median_run(cloudflare, "c", HOST, True)
    first = median_run(cloudflare, "c", HOST, False)
    print(f"URL provider: median {baseline * 1000:.1f} ms")
    print(f"Cloudflare, ids kept (1 request): {kept * 1000:.1f} ms ({kept / baseline:.2f}x)")
    print(f"Cloudflare, first run (5 requests): {first * 1000:.1f} ms ({first / baseline:.2f}x)")


if __name__ == "__main__":
    main()
