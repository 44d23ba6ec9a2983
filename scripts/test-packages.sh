#!/usr/bin/env bash
# Builds the Debian packages, checks them with lintian (errors fail, warnings
# are shown) and runs the install tests, which install both packages into /usr
# with dpkg, use them and purge them again. Run it alone (scripts/test.sh runs
# it once, after the other suites): it changes the machine's /usr.
set -euo pipefail
cd "$(dirname "$0")/.."

purge() { dpkg --purge pelorus-gui pelorus >/dev/null 2>&1 || true; }
trap purge EXIT

./scripts/package.sh
debs=(packages/pelorus_*.deb packages/pelorus-gui_*.deb)

echo "lintian:"
lintian --fail-on error --tag-display-limit 0 "${debs[@]}"

# The packages' dependencies (not the packages themselves) come through apt;
# only missing ones, so a second run needs no network.
missing=()
for dep in $(for d in "${debs[@]}"; do dpkg-deb -f "$d" Depends; done |
             tr ',' '\n' | sed -e 's/(.*)//' -e 's/|.*//' -e 's/ //g' | sort -u); do
  [[ $dep == pelorus* ]] && continue
  dpkg-query -W -f='${Status}' "$dep" 2>/dev/null | grep -q '^install ok installed$' ||
    missing+=("$dep")
done
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

for d in "${debs[@]}"; do
  printf '%s: %s bytes, installed %s KiB; depends on %s\n' "$(dpkg-deb -f "$d" Package)" \
    "$(stat -c %s "$d")" "$(dpkg-deb -f "$d" Installed-Size)" "$(dpkg-deb -f "$d" Depends)"
done

python=$(command -v python3)
PELORUS_PACKAGES=$PWD/packages NETLAB_PYTHON=$python \
  tests/e2e/netlab/run.sh "$python" tests/package/test_packages.py
