#!/usr/bin/env bash
# Renews the netlink seeds: a private network namespace as a home network
# makes it (a router advertising a prefix, SLAAC and privacy addresses, a
# default route over the router), whose dumps and events netlink_seed_capture
# records while addresses come and go and the link goes down and up again.
#   tests/fuzz/netlink_seeds.sh BUILD_DIR   (root or unprivileged user namespaces; radvd)
set -euo pipefail
capture=$(realpath "$1")/tests/fuzz/netlink_seed_capture
seeds=$(realpath "$(dirname "$0")")/corpus/netlink
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$seeds"

cat >"$work/inner.sh" <<INNER
set -euo pipefail
cd "$work"
ip link set lo up
ip link add veth0 type veth peer name veth1
ip link set veth0 up; ip link set veth1 up
sysctl -qw net.ipv6.conf.veth1.accept_ra=2 net.ipv6.conf.veth1.use_tempaddr=2 \
           net.ipv6.conf.veth0.forwarding=1
ip -6 addr add 2a01:4f8:10:20::1/64 dev veth0 nodad
printf 'interface veth0 { AdvSendAdvert on; MinRtrAdvInterval 3; MaxRtrAdvInterval 4;\n  prefix 2a01:4f8:10:20::/64 { AdvOnLink on; AdvAutonomous on; }; };\n' > radvd.conf
radvd -C radvd.conf -p radvd.pid -n 2>/dev/null &
# SLAAC done: a stable and a temporary global address, neither tentative.
for _ in \$(seq 100); do
  out=\$(ip -6 -o addr show dev veth1 scope global)
  if grep -q temporary <<<"\$out" && grep -q mngtmpaddr <<<"\$out" && ! grep -q tentative <<<"\$out"; then break; fi
  sleep 0.2
done
ip -6 addr add fd12:3456::5/64 dev veth1 nodad
ip -6 addr add 2a01:4f8:10:20::99/64 dev veth1 nodad preferred_lft 0
"$capture" "$work/slaac" 6 &
pid=\$!
sleep 1
ip -6 addr add 2a01:4f8:10:21::7/64 dev veth1 nodad
ip -6 addr del fd12:3456::5/64 dev veth1
sleep 1
ip link set veth1 down
sleep 1
ip link set veth1 up
wait \$pid
INNER
unshare --map-root-user --net --mount --propagation private --pid --fork --kill-child \
  bash "$work/inner.sh"
# The dumps alone, the events alone, both, and the address dump as the watch
# would get it with its last messages cut off mid-way.
python3 - "$work/slaac" "$seeds" <<'SPLIT'
import sys
data, seeds = open(sys.argv[1], "rb").read(), sys.argv[2]
chunks, at = [], 0
while at + 3 <= len(data):
    size = data[at + 1] | data[at + 2] << 8
    chunks.append((data[at], data[at + 3:at + 3 + size]))
    at += 3 + size
def write(name, rows):
    with open(f"{seeds}/{name}", "wb") as out:
        for where, datagram in rows:
            out.write(bytes([where, len(datagram) & 0xFF, len(datagram) >> 8]) + datagram)
write("slaac_dumps", [c for c in chunks if c[0] < 3])
write("slaac_events", [c for c in chunks if c[0] == 3])
write("slaac_dumps_and_events", chunks)
addresses = max((c[1] for c in chunks if c[0] == 1), key=len)
write("cut_datagram", [(3, addresses[:len(addresses) * 2 // 3 + 5])])
SPLIT
