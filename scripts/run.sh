#!/usr/bin/env bash
# Builds Pelorus and starts it; arguments go to the program (e.g. -b -c home).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug --target pelorus
exec ./build/pelorus "$@"
