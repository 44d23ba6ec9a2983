#!/usr/bin/env bash
# Runs every libFuzzer target of build-fuzz/ for SECONDS each (default 60), JOBS
# at a time (default 2), each from its seeds in tests/fuzz/corpus/<name>/. The
# inputs a run finds stay in a temporary folder, not among the seeds. A target
# that fails shows the end of its log and every input it left behind (crash,
# leak, timeout, out of memory) in hex and in base64, so that the log keeps it.
#   scripts/run-fuzzers.sh [SECONDS] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${2:-2}
work=$(mktemp -d)
# The targets' own files (the memos) in memory where it can be: on a disk,
# rewriting a small file in place costs a flush each time.
scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$scratch"' EXIT

targets=()
for seeds in tests/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  [[ -x build-fuzz/tests/fuzz/${name}_fuzz ]] || { echo "no target for $seeds" >&2; exit 1; }
  targets+=("$name")
done

run_one() {
  local name=$1 dir=$work/$1
  mkdir -p "$dir/found" "$dir/left" "$scratch/$1"
  # -timeout: an input that takes this long is a hang, kept like a crash.
  # TMPDIR: what a target leaves there goes with the folder.
  if TMPDIR=$scratch/$1 "build-fuzz/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=25 \
      -print_final_stats=1 -artifact_prefix="$dir/left/" "$dir/found" "tests/fuzz/corpus/$name" \
      >"$dir/log" 2>&1; then
    echo 0 >"$dir/rc"
  else
    echo $? >"$dir/rc"
  fi
}
export -f run_one
export work scratch seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}

failed=0
for name in "${targets[@]}"; do
  dir=$work/$name
  stats=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$dir/log" | tail -n 1 || true)
  echo "-- ${name}_fuzz: exit $(cat "$dir/rc") ${stats}"
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$dir/log" || true
  if [[ $(cat "$dir/rc") != 0 ]]; then
    failed=1
    tail -n 60 "$dir/log"
    for input in "$dir"/left/*; do
      [[ -e $input ]] || continue
      echo "---- $(basename "$input") ($(stat -c %s "$input") bytes), hex:"
      head -c 4096 "$input" | od -A x -t x1z -v
      echo "---- base64 (reproduce: base64 -d > input; build-fuzz/tests/fuzz/${name}_fuzz input):"
      head -c 65536 "$input" | base64 -w 76
    done
  fi
done
exit "$failed"
