#!/usr/bin/env bash
# Runs a command inside a private network, mount and pid namespace that plays a
# small internet on 127.0.0.0/8: the program's real host names resolve to local
# addresses, served over HTTP and HTTPS (certificates of a per-run test CA that
# the system bundle trusts) by netlab/server.py.
#
#   tests/e2e/netlab/run.sh COMMAND [ARG...]
#
# Inside, NETLAB_DIR names the lab's folder (routes.json, requests.jsonl, certs/);
# Python code drives it with netlab.lab.Lab(). When the command ends, the kernel
# kills every process of the namespace and its mounts and firewall rules vanish.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ $# -eq 0 ]]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi

if [[ ${NETLAB_STAGE:-} != inside ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/netlab.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # PELORUS_SANITIZER_LOGS (a folder): ThreadSanitizer writes its reports into a folder of this
  # run's own, since process ids repeat between namespaces, and they are shown here, with the test
  # that caused them; a report fails the run whatever the test made of the program's exit status.
  reports=
  if [[ -n ${PELORUS_SANITIZER_LOGS:-} && -n ${TSAN_OPTIONS:-} ]]; then
    reports=$(mktemp -d "$PELORUS_SANITIZER_LOGS/netlab.XXXXXX")
    chmod 1777 "$reports"  # some tests run the program as a throw-away user
    export TSAN_OPTIONS="$TSAN_OPTIONS:log_path=$reports/report:log_exe_name=1"
  fi
  user_ns=()
  # Without root the same works in a user namespace of our own.
  [[ $(id -u) -eq 0 ]] || user_ns=(--map-root-user)
  status=0
  NETLAB_STAGE=inside NETLAB_DIR=$work \
    unshare "${user_ns[@]}" --net --mount --propagation private --pid --fork --kill-child --mount-proc \
    "$0" "$@" || status=$?
  if [[ -n $reports ]] && compgen -G "$reports/report.*" >/dev/null; then
    for report in "$reports"/report.*; do
      printf '\nnetlab: ThreadSanitizer report %s:\n' "${report##*/}" >&2
      cat "$report" >&2
    done
    [[ $status -ne 0 ]] || status=1
  fi
  exit "$status"
fi

unset NETLAB_STAGE
work=$NETLAB_DIR

# Resolved once: a version-manager shim costs half a second a call.
py=${NETLAB_PYTHON:-$(command -v python3)}
py=$("$py" -c 'import sys; print(sys.executable)')

ip link set lo up
# glibc's AI_ADDRCONFIG ignores 127.0.0.1 alone: without a second address the lab
# would look like a machine without IPv4, unlike any real one.
ip addr add 127.0.0.254/32 dev lo
"$py" "$here/lab.py" setup "$work"
mount --bind "$work/hosts" /etc/hosts
mount --bind "$work/resolv.conf" /etc/resolv.conf
# The test CA is trusted both ways OpenSSL finds CAs: in the bundle and in the
# hashed folder (which also holds the bundle under its usual name).
mount --bind "$work/ssl-certs" /etc/ssl/certs
nft -f "$work/rules.nft"
# X servers started inside (GUI tests) get a socket folder of their own, so that
# harnesses running at once never meet on a display socket.
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 netlab-x11 /tmp/.X11-unix

# libcurl honours the proxy variables; the curl tool also reads the CA variables.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy NO_PROXY no_proxy \
  ftp_proxy FTP_PROXY SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE

"$py" "$here/server.py" "$work" 2>"$work/server.err" &
server=$!
for _ in $(seq 200); do
  [[ -e $work/server.ready ]] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "netlab: server failed to start:" >&2
    cat "$work/server.err" >&2
    exit 1
  fi
  sleep 0.025
done
[[ -e $work/server.ready ]] || { echo "netlab: server not ready after 5 s" >&2; exit 1; }

export NETLAB_DIR NETLAB_HOME=$here NETLAB_PYTHON=$py
export PYTHONPATH=$(dirname "$here")${PYTHONPATH:+:$PYTHONPATH}
status=0
"$@" || status=$?
exit "$status"
