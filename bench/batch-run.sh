#!/usr/bin/env bash
# Times batch update runs of Pelorus's release build inside the hermetic network
# harness against two baselines doing the same network work in the same run, and
# prints the medians, the ratios and the peak resident memory of one run each.
#
#   bench/batch-run.sh [BINARY]      (default: build-release/pelorus; RUNS=30)
#
# A run of the program finds a changed address: start-up, configuration, probe
# and HTTPS GET of IP-echo service 1, HTTPS GET of the update URL, log and
# last-IP files. The baselines make the same two HTTPS GETs:
#   floor  bench/floor.c, one libcurl handle, CAs looked up lazily in the hashed
#          folder: the least a program can do;
#   curl   one curl process fetching both URLs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${RUNS:-30}

if [[ -z ${NETLAB_DIR:-} ]]; then
  bin=$(realpath "${1:-$root/build-release/pelorus}")
  [[ -x $bin ]] || { echo "batch-run: no program at $bin (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }
  for tool in curl cc /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "batch-run: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
  done
  floor=$(mktemp -d)/floor
  trap 'rm -rf "$(dirname "$floor")"' EXIT
  cc -O2 -o "$floor" "$root/bench/floor.c" $(pkg-config --cflags --libs libcurl)
  status=0
  PELORUS_BIN=$bin FLOOR_BIN=$floor "$root/tests/e2e/netlab/run.sh" "$0" || status=$?
  exit "$status"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
app=$work/app
mkdir -p "$app/Logs" "$app/IP" "$work/home"
cp "$PELORUS_BIN" "$app/pelorus"

"$NETLAB_PYTHON" - "$work" <<'PY'
import sys
from netlab import lab

L = lab.Lab()
L.reset()
L.route(lab.SERVICE_HOSTS[0], lab.reply("198.51.100.23"))
L.route(lab.PROVIDER_HOSTS[0], lab.reply("good 198.51.100.23"))
template = lab.PROVIDER_TEMPLATES[0]
with open(sys.argv[1] + "/app/bench.cfg", "wb") as f:
    f.write(("\ufeff\r\nNAME = bench\r\nHOST = bench.dnshome.de\r\nUURL = " + template +
             "\r\nUSER = user\r\nPASS = secret\r\nSSL = 1\r\nTIMER = 0\r\n").encode())
with open(sys.argv[1] + "/urls", "w") as f:
    f.write(lab.SERVICE_URLS[0] + "\n")
    f.write(template.replace("<U>", "user").replace("<P>", "secret")
            .replace("<H>", "bench.dnshome.de") + "\n")
PY
{ read -r service_url; read -r update_url; } <"$work/urls"
agent=Pelorus/18.5
ca_folder=/etc/ssl/certs

# The three commands, timed by one Python process so that every side pays the
# same start-up cost of a child process; interleaved, so that a busy moment of
# the machine hits all of them alike.
"$NETLAB_PYTHON" - "$runs" "$work/times" "$app" "$work/home" -- \
  "$app/pelorus -b -f -c bench" \
  "$FLOOR_BIN $agent $ca_folder $service_url $update_url" \
  "curl -sS -o /dev/null -o /dev/null -A $agent $service_url $update_url" <<'PY'
import os, shlex, subprocess, sys, time
runs, out, app, home = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
commands = [shlex.split(c) for c in sys.argv[6:]]
env = dict(os.environ, HOME=home)
times = [[] for _ in commands]
for _ in range(runs):
    for i, cmd in enumerate(commands):
        t0 = time.perf_counter()
        subprocess.run(cmd, cwd=app, env=env, check=True, stdout=subprocess.DEVNULL)
        times[i].append(time.perf_counter() - t0)
with open(out, "w") as f:
    for series in times:
        f.write(" ".join(f"{t * 1000:.3f}" for t in series) + "\n")
PY

records=$(grep -c 'Status(Server): good' "$app/Logs/bench_$(date +%Y%m%d).txt" || true)
requests=$(grep -c '"event": "request"' "$NETLAB_DIR/requests.jsonl" || true)
if ((records != runs || requests != 6 * runs)); then
  echo "batch-run: expected $runs updates and $((6 * runs)) requests, saw $records and $requests" >&2
  exit 1
fi

peak_kib() { (cd "$app" && HOME=$work/home /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1); }
mem_program=$(peak_kib ./pelorus -b -f -c bench)
mem_floor=$(peak_kib "$FLOOR_BIN" "$agent" "$ca_folder" "$service_url" "$update_url")
mem_curl=$(peak_kib curl -sS -o /dev/null -o /dev/null -A "$agent" "$service_url" "$update_url")

median() { tr ' ' '\n' | sort -n | awk '{v[NR] = $1} END {
  if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
{ read -r tp; read -r tf; read -r tc; } <"$work/times"
mp=$(median <<<"$tp")
mf=$(median <<<"$tf")
mc=$(median <<<"$tc")
awk -v p="$mp" -v f="$mf" -v c="$mc" -v n="$runs" \
    -v rp="$mem_program" -v rf="$mem_floor" -v rc="$mem_curl" 'BEGIN {
  printf "runs: %d of each, interleaved; medians of wall time; peak RSS of one run\n", n
  printf "%-34s %8.1f ms  %6d KiB\n", "pelorus -b -f (release build)", p, rp
  printf "%-34s %8.1f ms  %6d KiB\n", "floor (one libcurl handle)", f, rf
  printf "%-34s %8.1f ms  %6d KiB\n", "curl URL1 URL2 (one process)", c, rc
  printf "pelorus / floor:  time %.2f  memory %.2f   (aim: at most 1.5 and 1.15)\n", p / f, rp / rf
  printf "curl / pelorus:   time %.2f                (aim: at least 3)\n", c / p }'
