#!/usr/bin/env bash
# Tries SSH callers on this machine without touching its own sshd: starts a
# private sshd as the invoking user on a loopback port, with its own host key,
# the shipped settings (packaging/ssh/sshd-marlin.conf) for this user and
# marlin-ssh as the ForceCommand, and a key of its own for the caller. It
# prints the ssh command to call with and runs until Ctrl-C (or
# `try-ssh.sh --stop SYSTEM_DIR` from another terminal), then stops sshd.
#
#   scripts/try-ssh.sh SYSTEM_DIR [--port N]    (default port 2222)
#   scripts/try-ssh.sh --stop SYSTEM_DIR
#
# Everything it makes is in SYSTEM_DIR/.try-ssh/. Nothing of the machine is
# changed: no account, no system file; sshd run as a user lets in only that
# user. For root, sshd needs /run/sshd; where it is missing it gets a private
# /run in a mount namespace of its own.
set -u
me=${0##*/}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)

usage() {
  cat <<EOT
usage: $me SYSTEM_DIR [--port N]
       $me --stop SYSTEM_DIR
Runs a private sshd on 127.0.0.1 port N (default 2222) that lets you in with
a key of its own and forces you into the Marlin system in SYSTEM_DIR, the way
packaging/ssh/sshd-marlin.conf sets up SSH callers; Ctrl-C stops it.
  --stop      stop the sshd this script started for SYSTEM_DIR
  --help      this text
EOT
}

case ${1:-} in
  --help|-h) usage; exit 0 ;;
  --stop)
    [ $# -eq 2 ] && [ -d "$2" ] || { usage >&2; exit 2; }
    pid=$(cat "$2/.try-ssh/sshd.pid" 2>/dev/null) || { echo "$me: no sshd of this script runs for $2" >&2; exit 1; }
    kill "$pid" 2>/dev/null || { echo "$me: sshd $pid is not running" >&2; exit 1; }
    echo "$me: stopped sshd $pid"
    exit 0
    ;;
esac
[ $# -ge 1 ] && [ -d "$1" ] || { usage >&2; exit 2; }
system_dir=$(cd "$1" && pwd)
shift
port=2222
while [ $# -gt 0 ]; do
  case $1 in
    --port)
      [[ ${2:-} =~ ^[0-9]{1,5}$ ]] && [ "$2" -ge 1 ] && [ "$2" -le 65535 ] || { echo "$me: --port needs 1-65535" >&2; exit 2; }
      port=$2
      shift 2
      ;;
    *) usage >&2; exit 2 ;;
  esac
done
for program in /usr/sbin/sshd ssh ssh-keygen; do
  command -v "$program" >/dev/null 2>&1 || { echo "$me: $program is missing (apt-get install openssh-server openssh-client)" >&2; exit 2; }
done
[ -f "$system_dir/CONFIG.DAT" ] || { echo "$me: $system_dir is no Marlin system (marlin-sysop init makes one)" >&2; exit 2; }

# The host is the build's, or an installed one.
bin=${MARLIN_BIN_DIR:-$source_dir/build}
[ -x "$bin/marlin" ] || bin=$(dirname "$(command -v marlin 2>/dev/null || echo /nonexistent/marlin)")
[ -x "$bin/marlin" ] || { echo "$me: no marlin program: build it first (or set MARLIN_BIN_DIR)" >&2; exit 2; }

user=$(id -un)
state=$system_dir/.try-ssh
mkdir -p "$state" && chmod 700 "$state" || exit 1
[ -f "$state/host_key" ] || ssh-keygen -q -t ed25519 -N '' -C "try-ssh host" -f "$state/host_key" || exit 1
[ -f "$state/caller_key" ] || ssh-keygen -q -t ed25519 -N '' -C "try-ssh caller" -f "$state/caller_key" || exit 1
cp "$state/caller_key.pub" "$state/authorized_keys" && chmod 600 "$state/authorized_keys"
printf 'MARLIN_BIN_DIR=%s\n' "$bin" >"$state/settings"

# The shipped settings, for this user and this system.
shipped=$source_dir/packaging/ssh/sshd-marlin.conf
{
  echo "Port $port"
  echo "ListenAddress 127.0.0.1"
  echo "HostKey $state/host_key"
  echo "PidFile $state/sshd.pid"
  echo "AuthorizedKeysFile $state/authorized_keys"
  echo "PasswordAuthentication no"
  echo "KbdInteractiveAuthentication no"
  echo "UsePAM no"
  echo "StrictModes no"
  echo "PrintMotd no"
  echo "AllowUsers $user"
  sed -e "s|^Match User bbs\$|Match User $user|" \
      -e "s|^    ForceCommand .*|    ForceCommand $source_dir/packaging/ssh/marlin-ssh --settings $state/settings $system_dir|" \
      "$shipped"
} >"$state/sshd_config"
chmod 600 "$state/sshd_config"

sshd=(/usr/sbin/sshd -D -e -f "$state/sshd_config")
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
  # Root's sshd works in /run/sshd: a private one, gone with sshd.
  sshd=(unshare --mount --propagation private /bin/sh -c \
        'mount -t tmpfs -o mode=0755 try-ssh /run && mkdir -m 0755 /run/sshd && exec "$@"' sh "${sshd[@]}")
fi
"${sshd[@]}" 2>"$state/sshd.log" &
sshd_pid=$!
trap 'kill $sshd_pid 2>/dev/null; wait $sshd_pid 2>/dev/null; rm -f "$state/sshd.pid"; echo; echo "$me: sshd stopped"; exit 0' INT TERM HUP
for _ in $(seq 50); do
  grep -q "Server listening" "$state/sshd.log" 2>/dev/null && break
  kill -0 $sshd_pid 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "Server listening" "$state/sshd.log" 2>/dev/null; then
  echo "$me: sshd did not start:" >&2
  cat "$state/sshd.log" >&2
  kill $sshd_pid 2>/dev/null
  exit 1
fi
cat <<EOT
A private sshd (pid $sshd_pid) is listening on 127.0.0.1 port $port for $user.
Call the system with:

  ssh -t -p $port -i $state/caller_key -o UserKnownHostsFile=$state/known_hosts -o StrictHostKeyChecking=accept-new $user@127.0.0.1

Ctrl-C here (or $me --stop $system_dir) stops it. Its log: $state/sshd.log
EOT
wait $sshd_pid
rm -f "$state/sshd.pid"
echo "$me: sshd ended" >&2
