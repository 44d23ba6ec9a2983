#!/usr/bin/env bash
# Installs what building and running need (not the test tools), builds the
# program without its tests and starts it; arguments go to the program
# (e.g. -b -c home).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset program >/dev/null
cmake --build --preset program
exec ./build-program/pelorus "$@"
