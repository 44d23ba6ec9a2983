#!/usr/bin/env bash
# Starts the pelorus package's system units for real: a Debian 12 root with the
# package installed boots with systemd as PID 1 in systemd-nspawn, and
# tests/system/test_units.py drives it with systemctl. Needs root.
#
#   scripts/test-system.sh                      # builds the packages first
#   PELORUS_PACKAGES=packages scripts/test-system.sh   # takes those already built
#
# The root (debootstrap, then the package's dependencies) is made once with the
# machine's network and kept as a tar in $PELORUS_TEST_CACHE (default
# /var/cache/pelorus-test); later runs need no network. A new dependency of the
# package makes a new root.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $(id -u) -ne 0 ]]; then
  echo "test-system: run as root (it boots a container)" >&2
  exit 1
fi
for tool in systemd-nspawn debootstrap nsenter openssl python3; do
  command -v "$tool" >/dev/null ||
    { echo "test-system: $tool missing (scripts/install-deps.sh --tests installs it)" >&2; exit 1; }
done

# The units run with PrivateUsers=, which needs a user namespace: the kernel
# refuses one to a process in a chroot (as in a chroot-built test root). There
# the units cannot run at all, here or on any machine, so the test says so.
if ! unshare --user true 2>/dev/null; then
  echo "test-system: SKIPPED: this process may not make a user namespace (inside a chroot the" \
    "kernel refuses one), which the units' PrivateUsers= needs" >&2
  exit 0
fi

packages=${PELORUS_PACKAGES:-}
if [[ -z $packages ]]; then
  ./scripts/package.sh >/dev/null
  packages=packages
fi
packages=$(cd "$packages" && pwd)
debs=("$packages"/pelorus_*.deb)
[[ -f ${debs[0]} ]] || { echo "test-system: no pelorus_*.deb in $packages" >&2; exit 1; }
deb=${debs[0]}

cache=${PELORUS_TEST_CACHE:-/var/cache/pelorus-test}
include=systemd,systemd-sysv,dbus,libpam-systemd,dbus-user-session,ca-certificates,python3,openssl,iproute2,procps
# The machine's own mirror: deb822 sources on a Debian 12 install, a sources.list elsewhere
# (a debootstrap root has only that); either may be missing.
mirror=$({ sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true
  sed -n 's/^deb \(\[[^]]*\] \)\?\(http[^ ]*\) .*/\2/p' /etc/apt/sources.list 2>/dev/null || true; } |
  head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}
key=$(printf '%s\n' bookworm "$include" "$(dpkg-deb -f "$deb" Depends)" | sha256sum | cut -c1-16)
root_tar=$cache/root-$key.tar

mkdir -p "$cache"
# Runs at the same time share a root; making one, or clearing old ones, waits
# for them.
exec 9>"$cache/lock"
flock -s 9
[[ -f $root_tar ]] || flock 9
if [[ ! -f $root_tar ]]; then
  echo "test-system: making the container's root in $cache (a few minutes, needs the network)" >&2
  stage=$(mktemp -d "$cache/stage.XXXXXX")
  # The root's own mode goes into the tar: 0700 from mktemp would lock every
  # user but root out of the container's /.
  chmod 0755 "$stage"
  trap 'rm -rf "$stage"' EXIT
  debootstrap --variant=minbase --include="$include" bookworm "$stage" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log" >&2; exit 1; }
  # The package's dependencies, through apt with the machine's network; the
  # package itself goes again, so that each test run installs it offline.
  mkdir "$stage/root/debs"
  cp "$deb" "$stage/root/debs/"
  systemd-nspawn -q --register=no --keep-unit -D "$stage" --resolv-conf=copy-host \
    -E DEBIAN_FRONTEND=noninteractive -- sh -c \
    'apt-get update -qq && apt-get install -y -qq --no-install-recommends /root/debs/pelorus_*.deb &&
     dpkg --purge pelorus && apt-get clean' >"$cache/dependencies.log" 2>&1 ||
    { tail -n 20 "$cache/dependencies.log" >&2; exit 1; }
  rm -rf "$stage/root/debs"
  tar -C "$stage" -cf "$root_tar.new" .
  mv "$root_tar.new" "$root_tar"
  find "$cache" -maxdepth 1 -name 'root-*.tar' ! -name "${root_tar##*/}" -delete
  rm -rf "$stage"
  trap - EXIT
fi
flock -s 9

start=$SECONDS
PELORUS_PACKAGES=$packages PELORUS_TEST_ROOT=$root_tar python3 tests/system/test_units.py
echo "test-system: $((SECONDS - start)) s" >&2
