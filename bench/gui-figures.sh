#!/usr/bin/env bash
# Figures of GUI mode under Xvfb with a tray host, inside the network harness:
# start to main window mapped (median of 10), resident memory after start and
# after 100 forced update runs, and context switches while idle with the timer
# off (60 s).
#
#   bench/gui-figures.sh [BUILD-DIR]     (default: build-release)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$root/build-release}")
[[ -x $build/pelorus && -f $build/pelorus-gui.so ]] ||
  { echo "gui-figures: build first (no pelorus or pelorus-gui.so in $build)" >&2; exit 1; }
PELORUS_BIN=$build/pelorus PELORUS_GUI_MODULE=$build/pelorus-gui.so IDLE_SECONDS=${IDLE_SECONDS:-60} \
  exec "$root/tests/e2e/netlab/run.sh" python3 "$root/bench/gui_figures.py"
