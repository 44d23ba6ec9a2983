#!/usr/bin/env bash
# Installs the Debian packages Pelorus needs: to build and run it by default,
# and with --tests also what the test suite, the sanitizers, the fuzzer and the
# Debian package checks need (scripts/test.sh asks for both).
# Only missing packages are installed, so a second run costs seconds.
set -euo pipefail

with_tests=false
case "${1:-}" in
  "") ;;
  --tests) with_tests=true ;;
  *) echo "usage: install-deps.sh [--tests]" >&2; exit 2 ;;
esac

# Building and running, the Debian packages included.
packages=(
  # build (build-essential: dpkg-buildpackage checks for it before building the packages)
  build-essential g++ cmake ninja-build pkg-config git
  # libraries
  libcurl4-openssl-dev libpcre2-dev libpng-dev zlib1g-dev libsodium-dev libldns-dev qt6-base-dev libxcb1-dev
  # the interface's translations: lupdate/lrelease and their CMake functions
  qt6-l10n-tools qt6-tools-dev
  # JSON of the REST API providers (header-only)
  nlohmann-json3-dev
  # CAs for the HTTPS requests
  ca-certificates
  # GUI mode: Qt's platform plugins, and Wayland
  qt6-qpa-plugins qt6-wayland
  # Debian packages (scripts/package.sh)
  debhelper
)

test_packages=(
  # unit tests, sanitizers, fuzzing, formatting
  googletest libgtest-dev clang libclang-rt-14-dev clang-format
  # name servers for the DNS tests: an authoritative BIND, and dig and nsupdate beside it
  bind9 bind9-dnsutils
  # hermetic network harness and benchmark
  iproute2 util-linux nftables openssl python3 curl time
  # a clock the tests set (a held run's expiry, a run near midnight)
  faketime
  # IPv6 tests: a router advertising a prefix, so the kernel makes real SLAAC addresses
  radvd
  # GUI tests on a real X server with a tray, and screenshots
  xvfb trayer xdotool xclip x11-utils fonts-dejavu-core imagemagick
  # the tray on StatusNotifierItem panels (a stand-in panel on a private bus), and Wayland
  dbus-daemon python3-gi gir1.2-glib-2.0 weston
  # the windows read over the accessibility bus while a run waits
  at-spi2-core python3-pyatspi
  # desktop entries: validated, and launched by GLib's launcher; systemd units verified
  desktop-file-utils libglib2.0-bin systemd
  # Debian packages: checked with lintian
  lintian
  # the system units started for real in a Debian container (scripts/test-system.sh)
  systemd-container debootstrap
)
if $with_tests; then
  packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: missing packages (run as root to install): ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Another apt (unattended-upgrades on a fresh machine) may hold the dpkg lock: wait for it.
lock=(-o DPkg::Lock::Timeout=600)
apt-get "${lock[@]}" update -qq
apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
