#!/usr/bin/env bash
# Runs the ThreadSanitizer pass: the GUI and end-to-end tests of the tsan preset
# (built already), with extra arguments passed on to ctest.
#
# ThreadSanitizer maps its shadow memory at fixed addresses. Where address-space
# randomisation happens to place a process's libraries decides whether that
# works, so now and then a program ended with status 66 before it did anything
# ("ThreadSanitizer failed to allocate ..."). setarch -R turns randomisation off
# for ctest and every process it starts, and nothing else on the machine.
#
# Reports go to files, not to the programs' stderr, which a test may not show
# or may delete with its folder: each netlab run shows its own (see
# tests/e2e/netlab/run.sh), and this script shows any other and fails for any.
set -euo pipefail
cd "$(dirname "$0")/.."

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
chmod 1777 "$logs"  # some tests run the program as a throw-away user

# die_after_fork=0: the IPv6 GUI test starts `ip` from a process that has threads.
status=0
PELORUS_SANITIZER_LOGS=$logs \
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:report_mutex_bugs=0:die_after_fork=0:suppressions=$PWD/tests/tsan.supp:log_path=$logs/report:log_exe_name=1" \
  setarch "$(uname -m)" -R ctest --preset tsan "$@" || status=$?

reports=$(find "$logs" -type f -name 'report.*' | sort)
if [[ -n $reports ]]; then
  while IFS= read -r report; do
    printf '\n==== ThreadSanitizer report %s:\n' "${report#"$logs"/}" >&2
    cat "$report" >&2
  done <<<"$reports"
  [[ $status -ne 0 ]] || status=1
fi
exit "$status"
