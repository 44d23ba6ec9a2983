"""Measures GUI mode; run by bench/gui-figures.sh inside the network harness."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import x11  # noqa: E402
from netlab import lab as netlab  # noqa: E402


def switches_of(pid):
    """Context switches of all the process's threads so far."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        fields = status_of(f"{pid}/task/{task}")
        total += int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])
    return total


def status_of(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields


def main():
    lab = netlab.Lab()
    lab.reset()
    lab.route(netlab.SERVICE_HOSTS[0], netlab.reply("198.51.100.23"))
    lab.route(netlab.PROVIDER_HOSTS[2], netlab.reply("good 198.51.100.23"))
    display = x11.Display()
    root = tempfile.mkdtemp(prefix="pelorus-gui-figures.")
    app = os.path.join(root, "app")
    os.mkdir(app)
    for path in (os.environ["PELORUS_BIN"], os.environ["PELORUS_GUI_MODULE"]):
        shutil.copy2(path, app)
    with open(os.path.join(app, "home.cfg"), "w") as f:
        f.write("NAME = home\nHOST = home.ddnss.de\nUURL = " + netlab.PROVIDER_TEMPLATES[2] +
                "\nUSER = u\nPASS = pw\nSSL = 1\n")
    env = dict(display.env, HOME=root, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=root)
    os.chmod(root, 0o700)
    try:
        starts = []
        for _ in range(10):
            t0 = time.perf_counter()
            proc = subprocess.Popen([os.path.join(app, "pelorus")], cwd=app, env=env,
                                    stderr=subprocess.DEVNULL)
            display.wait_for(lambda: display.windows(name="^Pelorus$"), "the main window", 20)
            starts.append((time.perf_counter() - t0) * 1000)
            proc.kill()
            proc.wait()
            display.wait_for(lambda: not display.windows(name="^Pelorus$"), "the window to go")

        proc = subprocess.Popen([os.path.join(app, "pelorus"), "-c", "home"], cwd=app, env=env,
                                stderr=subprocess.DEVNULL)
        icon = display.wait_for(lambda: [w for w in display.windows(cls="^pelorus$")
                                         if display.geometry(w)[1] < 24], "the tray icon")[0]
        x, y, w, h = display.geometry(icon)
        display.click(x + w // 2, y + h // 2, 1)
        main = display.wait_for(lambda: display.windows(name="^Pelorus$"), "the main window")[0]
        time.sleep(1)
        rss_start = status_of(proc.pid)["VmRSS"]
        display.xdotool("windowfocus", "--sync", str(main))
        time.sleep(0.3)
        def forced_runs(count):
            lab.clear_log()
            for _ in range(count):
                display.xdotool("key", "--clearmodifiers", "ctrl+f")
            deadline = time.monotonic() + 120
            while len(lab.requests(netlab.PROVIDER_HOSTS[2])) < count and time.monotonic() < deadline:
                time.sleep(0.2)
            time.sleep(1)
            return len(lab.requests(netlab.PROVIDER_HOSTS[2])), status_of(proc.pid)["VmRSS"]

        # The first runs load what every later run uses (TLS, CAs, name lookups).
        warm_runs, rss_warm = forced_runs(10)
        runs, rss_runs = forced_runs(100)
        idle = int(os.environ.get("IDLE_SECONDS", "60"))
        # Shown with the focus in a field: the text cursor blinks.
        before = switches_of(proc.pid)
        time.sleep(idle)
        shown = switches_of(proc.pid) - before
        # In the tray, the usual state of a program left running.
        display.xdotool("key", "--clearmodifiers", "Escape")
        display.wait_for(lambda: not display.windows(name="^Pelorus$"), "the window to hide")
        time.sleep(1)
        before = switches_of(proc.pid)
        time.sleep(idle)
        hidden = switches_of(proc.pid) - before
        proc.kill()
        proc.wait()
        print(f"start to main window mapped: median {statistics.median(starts):.0f} ms "
              f"(min {min(starts):.0f}, max {max(starts):.0f}, 10 starts)")
        print(f"resident memory after start:        {rss_start}")
        print(f"resident memory after {warm_runs} forced runs: {rss_warm}")
        print(f"resident memory after {runs} more:         {rss_runs}")
        print(f"context switches while idle, timer off, {idle} s, all threads: "
              f"{shown} with the window shown, {hidden} in the tray")
    finally:
        display.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
