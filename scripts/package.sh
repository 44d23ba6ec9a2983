#!/usr/bin/env bash
# Builds the Debian packages pelorus and pelorus-gui from this working tree
# into packages/ (ignored by git):
#
#   ./scripts/package.sh && cd packages && apt install ./pelorus_*.deb ./pelorus-gui_*.deb
#
# The build runs on a copy of the tracked and new files in packages/src/, so
# debhelper's build folder and its files never land in the working tree.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/packages

for tool in dpkg-buildpackage dh; do
  command -v "$tool" >/dev/null ||
    { echo "package: $tool missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
src=$out/src/pelorus-$version
rm -rf "$out/src"
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
  tar --null -T - -cf - | tar -xf - -C "$src"

(cd "$src" && dpkg-buildpackage -us -uc -b -j2 >"$out/src/build.log" 2>&1) || {
  tail -n 40 "$out/src/build.log" >&2
  echo "package: dpkg-buildpackage failed; the whole log is $out/src/build.log" >&2
  exit 1
}
rm -f "$out"/*.deb "$out"/*.buildinfo "$out"/*.changes
mv "$out/src"/*.deb "$out/src"/*.buildinfo "$out/src"/*.changes "$out"/
rm -rf "$src"
ls -1 "$out"/*.deb
