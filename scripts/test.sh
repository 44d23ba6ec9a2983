#!/usr/bin/env bash
# Builds Pelorus and runs every check: format, the test suite (unit and
# end-to-end) on the debug build and on the optimised release build, an -O3
# build compiled only, the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, the Debian
# packages (lintian and install tests), their units under systemd in a
# container, the GUI and end-to-end tests under ThreadSanitizer, and a minute
# of fuzzing of each parser of outside input (configuration, provider replies,
# IP-echo replies, netlink, memos, DNS replies).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh --tests

step() { printf '\n==== %s\n' "$*"; }

step "format check"
git ls-files -- '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

step "debug build and tests"
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug -j2

step "release build (-O2, warnings as errors, as packagers build it) and tests"
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release -j2

step "-O3 build (CMake's Release type, tests on): compiled, not run, for the warnings only -O3 shows"
cmake --preset o3 >/dev/null
cmake --build --preset o3

step "Debian packages: build, lintian, install into /usr, use and purge (alone: it changes /usr)"
./scripts/test-packages.sh

step "the package's system units under systemd as PID 1, in a Debian 12 container"
PELORUS_PACKAGES=packages ./scripts/test-system.sh

step "sanitizer build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp ctest --preset asan -j2

step "ThreadSanitizer build: the GUI and the end-to-end tests (the GUI runs updates on a thread)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
./scripts/test-tsan.sh -j2

step "fuzzing every parser of outside input, 60 s each, two at a time"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
./scripts/run-fuzzers.sh 60 2

step "all checks passed"
