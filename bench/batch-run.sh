#!/usr/bin/env bash
# Times batch update runs of Pelorus against the bare curl requests that do the
# same network work, both inside the hermetic network harness, and prints both
# medians and their ratio.
#
#   bench/batch-run.sh [BINARY]      (default: build/pelorus; RUNS=20)
#
# A run of the program: start-up, configuration, probe and GET of IP-echo
# service 1 (HTTPS), forced update GET to provider 1 (HTTPS), log and last-IP
# files. The curl side: the two GETs alone, one curl process each.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${RUNS:-20}

if [[ -z ${NETLAB_DIR:-} ]]; then
  bin=$(realpath "${1:-$root/build/pelorus}")
  [[ -x $bin ]] || { echo "batch-run: no program at $bin (build it first)" >&2; exit 1; }
  command -v curl >/dev/null || { echo "batch-run: curl is not installed" >&2; exit 1; }
  PELORUS_BIN=$bin exec "$root/tests/e2e/netlab/run.sh" "$0"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
app=$work/app
mkdir -p "$app/Logs" "$app/IP" "$work/home"
cp "$PELORUS_BIN" "$app/pelorus"

"$NETLAB_PYTHON" - "$work" <<'PY'
import sys
from netlab import lab
from netlab import hosts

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

now_us() { local t; t=$(date +%s%N); echo $((t / 1000)); }

program_times=()
curl_times=()
for ((i = 0; i < runs; i++)); do
  # Interleaved, so that a busy moment of the machine hits both sides alike.
  t0=$(now_us)
  (cd "$app" && HOME=$work/home ./pelorus -b -f -c bench)
  t1=$(now_us)
  curl -sS -o /dev/null -A Pelorus/18.5 "$service_url"
  curl -sS -o /dev/null -A Pelorus/18.5 "$update_url"
  t2=$(now_us)
  program_times+=($((t1 - t0)))
  curl_times+=($((t2 - t1)))
done

records=$(grep -c 'Status(Server): good' "$app/Logs/bench_$(date +%Y%m%d).txt" || true)
requests=$(grep -c '"event": "request"' "$NETLAB_DIR/requests.jsonl" || true)
if ((records != runs || requests != 4 * runs)); then
  echo "batch-run: expected $runs updates and $((4 * runs)) requests, saw $records and $requests" >&2
  exit 1
fi

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {
  if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mp=$(median "${program_times[@]}")
mc=$(median "${curl_times[@]}")
awk -v p="$mp" -v c="$mc" -v n="$runs" 'BEGIN {
  printf "runs:                              %d each\n", n
  printf "median pelorus -b -f:              %.1f ms\n", p / 1000
  printf "median curl (service 1 + update):  %.1f ms\n", c / 1000
  printf "ratio pelorus / curl:              %.2f\n", p / c }'
