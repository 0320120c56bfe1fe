#!/usr/bin/env bash
# The batch file around the host: keeps the system's modem up, runs marlin
# once per call and acts on the exit code it ends with.
#
#   scripts/run.sh SYSTEM_DIR
#
#   exit 1, 2, 3, 4  (logoff, lost carrier, input time-out, time limit): run again
#   exit 0           (E at the waiting screen): stop; after a fatal error
#                    (also 0) print it from SYSLOG.TXT and stop with 1
#   any other code   (a scheduled task, a menu's exit code): run
#                    SYSTEM_DIR/maintenance.sh CODE if it is there, then run again
#
# Settings: MARLIN_BIN_DIR (where marlin and marlin-modem are; default build/),
# MARLIN_TELNET (the modem's telnet address; default 127.0.0.1:2323).
set -u

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 SYSTEM_DIR" >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${MARLIN_BIN_DIR:-$root/build}
# The sysop console starts the editors UED, MSGED, MED and CED by name.
export PATH="$bin:$PATH"
system_dir=$(cd "$1" && pwd)
socket=$system_dir/marlin-com1.sock
telnet=${MARLIN_TELNET:-127.0.0.1:2323}

for program in marlin marlin-modem; do
  if [ ! -x "$bin/$program" ]; then
    echo "run.sh: $bin/$program is missing; build first (or set MARLIN_BIN_DIR)" >&2
    exit 2
  fi
done

modem_pid=

# True when something listens on the system's line socket.
modem_answering() {
  [ -S "$socket" ] || return 1
  if command -v ss >/dev/null 2>&1; then
    ss -xlnH 2>/dev/null | awk -v p="$socket" '$5 == p { found = 1 } END { exit !found }'
    return
  fi
  # Without ss, a modem we started ourselves is trusted while it runs.
  [ -n "$modem_pid" ] && kill -0 "$modem_pid" 2>/dev/null
}

start_modem() {
  modem_answering && return 0
  "$bin/marlin-modem" --line "$socket" --telnet "$telnet" >>"$system_dir/marlin-modem.log" 2>&1 &
  modem_pid=$!
  # Wait until it listens, or give up when it has ended.
  for _ in $(seq 1 50); do
    modem_answering && return 0
    if ! kill -0 "$modem_pid" 2>/dev/null; then
      wait "$modem_pid" 2>/dev/null
      modem_pid=
      echo "run.sh: marlin-modem did not start; see $system_dir/marlin-modem.log" >&2
      tail -n 3 "$system_dir/marlin-modem.log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "run.sh: marlin-modem does not answer on $socket" >&2
  return 1
}

stop_modem() {
  if [ -n "$modem_pid" ]; then
    kill "$modem_pid" 2>/dev/null
    wait "$modem_pid" 2>/dev/null
    modem_pid=
  fi
}

host_pid=
on_signal() {
  if [ -n "$host_pid" ]; then
    kill "$host_pid" 2>/dev/null
    wait "$host_pid" 2>/dev/null
    # The console may have been left in raw mode.
    [ -t 0 ] && stty sane 2>/dev/null
  fi
  stop_modem
  exit 130
}
trap on_signal INT TERM HUP

quick_runs=0
while true; do
  if ! start_modem; then
    stop_modem
    exit 1
  fi
  started=$(date +%s)
  # Where this run's lines of the system log begin, to tell a fatal error
  # (exit 0 too) from the sysop's E.
  log_start=$(stat -c %s "$system_dir/SYSLOG.TXT" 2>/dev/null || echo 0)
  # In the background so that a signal to this script is acted on at once;
  # standard input stays the terminal, the sysop's console.
  (cd "$system_dir" && exec "$bin/marlin") <&0 &
  host_pid=$!
  wait "$host_pid"
  code=$?
  host_pid=
  # A host that ends again and again at once (a broken setup) is slowed down
  # instead of spinning.
  if [ $(($(date +%s) - started)) -lt 3 ]; then
    quick_runs=$((quick_runs + 1))
  else
    quick_runs=0
  fi
  case $code in
    0)
      stop_modem
      fatal=$(tail -c +"$((log_start + 1))" "$system_dir/SYSLOG.TXT" 2>/dev/null | tr -d '\r' | grep 'Fatal Error:' | tail -n 1)
      if [ -n "$fatal" ]; then
        echo "run.sh: marlin ended on a fatal error: $fatal" >&2
        exit 1
      fi
      exit 0
      ;;
    1 | 2 | 3 | 4)
      ;;
    *)
      if [ -f "$system_dir/maintenance.sh" ]; then
        (cd "$system_dir" && bash ./maintenance.sh "$code")
      fi
      ;;
  esac
  if [ "$quick_runs" -ge 5 ]; then
    echo "run.sh: marlin keeps ending at once (last exit code $code); waiting 5 seconds" >&2
    sleep 5 &
    wait $!
    quick_runs=0
  fi
done
