#!/usr/bin/env bash
# The batch file around the host: keeps the system's modem up, runs marlin
# once per call and acts on the exit code it ends with.
#
#   scripts/run.sh SYSTEM_DIR [--nodes N] [--web ADDR:PORT]   (installed as marlin-run)
#
# With --nodes N (or MARLIN_NODES=N) it runs N nodes on the one system
# directory: one loop like the one below per node, each `marlin -Nn` on the
# line modem:marlin-com<n>.sock of a modem bank (`marlin-modem --lines N`)
# behind the one telnet port. Node 1 has the console; the others run
# headless, their output in SYSTEM_DIR/marlin-node<n>.log (node 1's standard
# error goes to marlin-node1.log). Each node acts on its own exit codes; the
# script ends when every node has stopped (with 1 if one of them stopped on a
# fatal error, told from that node's log). Each loop (the one host's too, as
# node 1) holds SYSTEM_DIR/NODE<n>.LCK locked while it runs, as marlin-ssh
# does for a caller, and waits while another program holds it.
#
#   exit 1, 2, 3, 4  (logoff, lost carrier, input time-out, time limit): run again
#   exit 0           (E at the waiting screen): stop; after a fatal error
#                    (also 0) print it from SYSLOG.TXT and stop with 1
#   any other code   (a scheduled task, a menu's exit code): run
#                    SYSTEM_DIR/maintenance.sh CODE if it is there (with the
#                    node's number in MARLIN_NODE), then run again
#
# The modem (marlin-modem) is started only when COM1 is a line of it
# (MARLIN_COM1 unset or modem:PATH) and nothing listens there yet; one that
# this script started is started again if it ends, and is stopped with the
# script (SIGTERM, SIGINT, SIGHUP). Settings: MARLIN_BIN_DIR (where marlin and
# marlin-modem are; default: beside this script when it is installed with
# them, else build/ of the source tree), MARLIN_TELNET (the modem's telnet
# address; default 127.0.0.1:2323), MARLIN_COM1 (the host's line),
# MARLIN_TMUX (a name: run in a detached tmux session of that name on the
# server `tmux -L marlin`, so that the console has a terminal the sysop can
# attach to; this script waits for it and ends with its exit code).
#
# With --web ADDR:PORT (or MARLIN_WEB) it also runs the browser gateway:
# Debian's websockify serving the terminal page (MARLIN_WEB_DIR; default:
# share/marlin/web of the install, else web/ of the source tree) and bridging
# each WebSocket on ADDR:PORT to the modem's raw listener on MARLIN_RAW
# (default 127.0.0.1:2324), which the modem this script starts then has;
# MARLIN_WEB_OPTIONS are more options of websockify (--cert, --key and
# --ssl-only for TLS of its own). The gateway is started again if it ends,
# and stopped with the rest.
set -u

usage() {
  echo "usage: $0 SYSTEM_DIR [--nodes N] [--web ADDR:PORT]   ($0 --help for more)" >&2
  exit 2
}
# The programs this script runs: given, beside it when it is installed with
# them, else build/ of the source tree.
find_bin() {
  local here
  here=$(cd "$(dirname "$0")" && pwd)
  if [ -n "${MARLIN_BIN_DIR:-}" ]; then
    echo "$MARLIN_BIN_DIR"
  elif [ -x "$here/marlin" ] && [ -x "$here/marlin-modem" ]; then
    echo "$here"
  else
    echo "$(cd "$here/.." && pwd)/build"
  fi
}
case ${1:-} in
  --help|-h)
    cat <<EOT
usage: ${0##*/} SYSTEM_DIR [--nodes N] [--web ADDR:PORT]
Runs the Marlin system in SYSTEM_DIR call after call: starts its modem
(marlin-modem, telnet on \$MARLIN_TELNET, default 127.0.0.1:2323) when none
listens yet, runs marlin once per call and acts on the exit code it ends with
(1-4 run again, 0 stop, others SYSTEM_DIR/maintenance.sh CODE, then again).
  --nodes N   N nodes on the one system (default \$MARLIN_NODES, else 1)
  --web ADDR:PORT  also serve the browser terminal there (websockify),
              bridged to the modem's raw listener \$MARLIN_RAW
  --help      this text;  --version  the version
Settings: MARLIN_BIN_DIR, MARLIN_TELNET, MARLIN_COM1, MARLIN_TMUX, MARLIN_WEB,
MARLIN_RAW, MARLIN_WEB_DIR, MARLIN_WEB_OPTIONS (see the manual page
marlin-run(1)).
EOT
    exit 0
    ;;
  --version)
    # The version is the programs' own, defined once in their build.
    version=$("$(find_bin)/marlin" --version 2>/dev/null) || {
      echo "${0##*/}: the host program marlin is not in $(find_bin)" >&2
      exit 2
    }
    echo "marlin-run ${version#marlin }"
    exit 0
    ;;
esac
nodes=${MARLIN_NODES:-1}
web=${MARLIN_WEB:-}
[ $# -ge 1 ] && [ -d "$1" ] || usage
dir_arg=$1
shift
while [ $# -gt 0 ]; do
  case $1 in
    --nodes) [ $# -ge 2 ] || usage; nodes=$2; shift 2 ;;
    --web) [ $# -ge 2 ] || usage; web=$2; shift 2 ;;
    *) usage ;;
  esac
done
if [[ ! $nodes =~ ^[0-9]{1,2}$ ]] || [ "$nodes" -lt 1 ] || [ "$nodes" -gt 64 ]; then
  echo "${0##*/}: the number of nodes must be from 1 to 64" >&2
  exit 2
fi
set -- "$dir_arg"
# A gateway's addresses are ADDR:PORT, the address a name or IPv4 one.
address_ok() { [[ $1 =~ ^[A-Za-z0-9.-]+:[0-9]{1,5}$ ]]; }
raw=${MARLIN_RAW:-127.0.0.1:2324}
if [ -n "$web" ]; then
  if ! address_ok "$web" || ! address_ok "$raw"; then
    echo "${0##*/}: --web and MARLIN_RAW take ADDR:PORT" >&2
    exit 2
  fi
fi

me=${0##*/}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(find_bin)
# The sysop console starts the editors UED, MSGED, MED and CED by name.
export PATH="$bin:$PATH"
system_dir=$(cd "$1" && pwd)
telnet=${MARLIN_TELNET:-127.0.0.1:2323}
com1=${MARLIN_COM1:-modem:marlin-com1.sock}

# Under a service there is no terminal: the console gets tmux's.
if [ -n "${MARLIN_TMUX:-}" ]; then
  session=$MARLIN_TMUX
  if [[ ! $session =~ ^[A-Za-z0-9_-]{1,32}$ ]]; then
    echo "$me: MARLIN_TMUX must be a name of letters, digits, - and _" >&2
    exit 2
  fi
  if ! command -v tmux >/dev/null 2>&1; then
    echo "$me: MARLIN_TMUX is set but tmux is not installed" >&2
    exit 2
  fi
  status=$system_dir/.marlin-run-$session.status
  rm -f "$status"
  script=$here/$me
  inner=$(printf 'MARLIN_TMUX= MARLIN_WEB=%q %q %q --nodes %q; echo $? >%q' "$web" "$script" "$system_dir" "$nodes" "$status")
  if ! tmux -L marlin new-session -d -s "$session" -x 80 -y 25 "$inner"; then
    echo "$me: could not start the tmux session $session" >&2
    exit 1
  fi
  trap 'tmux -L marlin kill-session -t "=$session" 2>/dev/null; exit 130' INT TERM HUP
  while tmux -L marlin has-session -t "=$session" 2>/dev/null; do
    sleep 1 &
    wait $!
  done
  code=$(cat "$status" 2>/dev/null || echo 1)
  rm -f "$status"
  exit "$code"
fi

# The modem's socket when COM1 is a line of marlin-modem; empty otherwise
# (a real modem on tty:, a modem emulator over ip232:, a caller on stdio).
socket=
case $com1 in
  modem:/*) socket=${com1#modem:} ;;
  modem:?*) socket=$system_dir/${com1#modem:} ;;
esac
# Several nodes share a modem bank: its lines are the socket with the node's
# number in place of %d (marlin-com1.sock, marlin-com2.sock, ...).
if [ "$nodes" -gt 1 ]; then
  if [ -n "${MARLIN_COM1:-}" ] && [[ ! $com1 =~ ^modem:[^%]*%d[^%]*$ ]]; then
    echo "$me: with several nodes MARLIN_COM1 must be modem:PATH with %d for the node's number" >&2
    exit 2
  fi
  [ -n "${MARLIN_COM1:-}" ] || com1=modem:marlin-com%d.sock socket=$system_dir/marlin-com%d.sock
fi

programs=marlin
[ -n "$socket" ] && programs="marlin marlin-modem"
for program in $programs; do
  if [ ! -x "$bin/$program" ]; then
    echo "$me: $bin/$program is missing; build first (or set MARLIN_BIN_DIR)" >&2
    exit 2
  fi
done

modem_pid=
host_pid=
web_pid=
web_dir=
if [ -n "$web" ]; then
  if ! command -v websockify >/dev/null 2>&1; then
    echo "$me: --web needs websockify (scripts/deps.sh installs it)" >&2
    exit 2
  fi
  for web_dir in "${MARLIN_WEB_DIR:-}" "$here/../share/marlin/web" "$here/../web"; do
    [ -n "$web_dir" ] && [ -f "$web_dir/index.html" ] && break
  done
  if [ ! -f "$web_dir/index.html" ] || [ ! -f "$web_dir/node_modules/@xterm/xterm/lib/xterm.js" ]; then
    echo "$me: no terminal page with xterm.js found (set MARLIN_WEB_DIR; scripts/deps.sh installs xterm.js)" >&2
    exit 2
  fi
  web_dir=$(cd "$web_dir" && pwd)
fi

# The line socket of node $1 (the system's socket when there is one node).
# Sets the variable named $1 to the socket of line $2. (No command
# substitutions in the script's loops: bash 5.2 fails to run a trap that
# comes while it parses one, and the signal would be lost.)
node_socket() {
  local s=$socket
  [ "$nodes" -gt 1 ] && s=${s/\%d/$2}
  printf -v "$1" '%s' "$s"
}

# True when something listens on the system's line socket (of a bank: on
# the first line and the last).
modem_answering() {
  local s first last
  node_socket first 1
  node_socket last "$nodes"
  for s in "$first" "$last"; do
    [ -S "$s" ] || return 1
  done
  if command -v ss >/dev/null 2>&1; then
    # One look at the listening sockets for both.
    ss -xlnH 2>/dev/null | awk -v a="$first" -v b="$last" \
      '$5 == a { fa = 1 } $5 == b { fb = 1 } END { exit !(fa && fb) }'
    return
  fi
  # Without ss, a modem we started ourselves is trusted while it runs.
  [ -n "$modem_pid" ] && kill -0 "$modem_pid" 2>/dev/null
}

start_modem() {
  [ -n "$socket" ] || return 0
  # A modem this script started and saw listening is trusted while it runs
  # and its sockets are there: no programs run between two calls.
  if [ -n "$modem_pid" ] && kill -0 "$modem_pid" 2>/dev/null; then
    local first last
    node_socket first 1
    node_socket last "$nodes"
    [ -S "$first" ] && [ -S "$last" ] && return 0
  fi
  modem_answering && return 0
  local bank=() i
  [ "$nodes" -gt 1 ] && bank=(--lines "$nodes")
  [ -n "$web" ] && bank+=(--raw "$raw")
  "$bin/marlin-modem" "${bank[@]}" --line "$socket" --telnet "$telnet" >>"$system_dir/marlin-modem.log" 2>&1 &
  modem_pid=$!
  # Wait until it listens, or give up when it has ended.
  for ((i = 0; i < 50; i++)); do
    modem_answering && return 0
    if ! kill -0 "$modem_pid" 2>/dev/null; then
      wait "$modem_pid" 2>/dev/null
      modem_pid=
      echo "$me: marlin-modem did not start; see $system_dir/marlin-modem.log" >&2
      tail -n 3 "$system_dir/marlin-modem.log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "$me: marlin-modem does not answer on $socket" >&2
  return 1
}

# The browser gateway, when there is to be one and it is not running: its
# WebSockets on $web, each one a raw caller of the modem on $raw. A subshell
# of its own keeps websockify running whatever the calls are doing, and ends
# it when it is stopped; one that cannot start (its address taken, a bad
# option) is tried again every 5 seconds instead of spinning.
start_gateway() {
  [ -n "$web" ] || return 0
  [ -n "$web_pid" ] && kill -0 "$web_pid" 2>/dev/null && return 0
  [ -n "$web_pid" ] && wait "$web_pid" 2>/dev/null
  (
    child=
    trap '[ -n "$child" ] && kill "$child" 2>/dev/null && wait "$child"; exit 0' TERM INT HUP
    options=()
    read -ra options <<<"${MARLIN_WEB_OPTIONS:-}"
    while true; do
      began=$EPOCHSECONDS
      websockify "${options[@]}" --web "$web_dir" "$web" "$raw" >>"$system_dir/marlin-web.log" 2>&1 &
      child=$!
      wait "$child"
      rc=$?
      if [ $((EPOCHSECONDS - began)) -lt 5 ]; then
        echo "$me: the web gateway ended at once (status $rc, see marlin-web.log); starting it again in 5 seconds" >&2
        sleep 5 &
        child=$!
        wait "$child"
      else
        echo "$me: the web gateway ended (status $rc); starting it again" >&2
      fi
    done
  ) </dev/null &
  web_pid=$!
}

# Ends every process this script started and is still running (the host,
# the modem, a maintenance run), whatever moment the signal came at: the
# list of jobs, not a remembered process id that may not be set yet.
stop_children() {
  local pids alive i
  pids=$(jobs -p)
  [ -n "$pids" ] || return 0
  kill $pids 2>/dev/null
  for ((i = 0; i < 50; i++)); do
    alive=
    for p in $pids; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ -z "$alive" ] && break
    sleep 0.1
  done
  # A node's loop stops its own host first, so it is given longer.
  for ((i = 0; i < (nodes > 1 ? 50 : 0); i++)); do
    [ -z "$alive" ] && break
    alive=
    for p in $pids; do kill -0 "$p" 2>/dev/null && alive=1; done
    sleep 0.1
  done
  [ -n "$alive" ] && kill -KILL $pids 2>/dev/null
  wait 2>/dev/null
  modem_pid=
  host_pid=
  web_pid=
}

on_signal() {
  trap '' INT TERM HUP
  stop_children
  # The console may have been left in raw mode.
  [ -t 0 ] && stty sane 2>/dev/null
  exit 130
}
trap on_signal INT TERM HUP

# Waits for the host to end, starting the modem again should it end first;
# sets `code` to the host's exit code.
wait_for_host() {
  local ended rc
  while true; do
    if [ -n "$modem_pid" ] && ! kill -0 "$modem_pid" 2>/dev/null; then
      # It ended while the script was busy elsewhere (and may have been
      # reaped there already).
      wait "$modem_pid" 2>/dev/null
      rc=$?
      modem_pid=
      echo "$me: marlin-modem ended (status $rc); starting it again" >&2
      start_modem || sleep 1
      continue
    fi
    ended=
    if [ -n "$modem_pid" ]; then
      wait -n -p ended "$host_pid" "$modem_pid" 2>/dev/null
    else
      wait -n -p ended "$host_pid" 2>/dev/null
    fi
    rc=$?
    if [ -z "$ended" ] && ! kill -0 "$host_pid" 2>/dev/null; then
      # Not a job any more: its status is still kept for a plain wait.
      wait "$host_pid" 2>/dev/null
      rc=$?
      ended=$host_pid
    fi
    if [ "$ended" = "$host_pid" ]; then
      code=$rc
      host_pid=
      return
    fi
    if [ -n "$ended" ] && [ "$ended" = "$modem_pid" ]; then
      modem_pid=
      echo "$me: marlin-modem ended (status $rc); starting it again" >&2
      start_modem || sleep 1
    elif [ -z "$ended" ]; then
      sleep 0.1  # a signal came, or neither could be waited for: look again
    fi
  done
}

# Runs marlin again and again on one line, acting on its exit codes: for
# node $1 of several, or the one host when $1 is empty.
run_loop() {
  local node=$1 node_com= quick_runs started log_start code fatal log
  # Where a fatal error is told: SYSLOG.TXT for the one host; for a node of
  # several, which all write SYSLOG.TXT, the host's standard error in the
  # node's own log, so that one node's error is never taken for another's.
  log=$system_dir/SYSLOG.TXT
  if [ -n "$node" ]; then
    node_com=${com1/\%d/$node}
    log=$system_dir/marlin-node$node.log
  fi
  # The node is taken as marlin-ssh takes one, by holding NODE<n>.LCK locked
  # for as long as this loop runs, so that the two never serve one node.
  local lock_fd waiting= lock_file=$system_dir/NODE${node:-1}.LCK
  exec {lock_fd}>>"$lock_file" || exit 1
  until flock -n "$lock_fd"; do
    [ -n "$waiting" ] || echo "$me: node ${node:-1} is in use (NODE${node:-1}.LCK is held); waiting for it" >&2
    waiting=1
    sleep 1 &
    wait $!
  done
  quick_runs=0
  while true; do
    if ! start_modem; then
      stop_children
      exit 1
    fi
    start_gateway
    started=$EPOCHSECONDS
    # Where this run's lines of the system log begin, to tell a fatal error
    # (exit 0 too) from the sysop's E. Passed through the lock file, this
    # loop's own while it holds it, rather than a command substitution.
    stat -c %s "$log" >"$lock_file" 2>/dev/null || echo 0 >"$lock_file"
    log_start=0
    read -r log_start <"$lock_file"
    # In the background so that a signal to this script is acted on at once;
    # standard input stays the terminal, the sysop's console.
    if [ -z "$node" ]; then
      (cd "$system_dir" && exec "$bin/marlin") <&0 &
    elif [ "$node" = 1 ]; then
      (cd "$system_dir" && MARLIN_COM1=$node_com exec "$bin/marlin" -N1) <&0 2>>"$log" &
    else
      (cd "$system_dir" && MARLIN_COM1=$node_com MARLIN_CONSOLE=headless exec "$bin/marlin" "-N$node") \
        </dev/null >>"$system_dir/marlin-node$node.log" 2>&1 &
    fi
    host_pid=$!
    code=0
    wait_for_host
    # A host that ends again and again at once (a broken setup) is slowed down
    # instead of spinning. A call that was over quickly (codes 1 to 4) is no
    # such end: the next caller must not find the line deaf for it.
    if [ $((EPOCHSECONDS - started)) -lt 3 ] && { [ "$code" -lt 1 ] || [ "$code" -gt 4 ]; }; then
      quick_runs=$((quick_runs + 1))
    else
      quick_runs=0
    fi
    case $code in
      0)
        stop_children
        if [ -n "$node" ]; then
          fatal=$(tail -c +"$((log_start + 1))" "$log" 2>/dev/null | grep '^marlin: Fatal Error:' | tail -n 1)
          fatal=${fatal#marlin: }
        else
          fatal=$(tail -c +"$((log_start + 1))" "$log" 2>/dev/null | tr -d '\r' | grep 'Fatal Error:' | tail -n 1)
        fi
        if [ -n "$fatal" ]; then
          echo "$me: marlin${node:+ (node $node)} ended on a fatal error: $fatal" >&2
          exit 1
        fi
        exit 0
        ;;
      1 | 2 | 3 | 4)
        ;;
      *)
        if [ -f "$system_dir/maintenance.sh" ]; then
          (cd "$system_dir" && MARLIN_NODE=${node:-1} exec bash ./maintenance.sh "$code") &
          wait $!
        fi
        ;;
    esac
    if [ "$quick_runs" -ge 5 ]; then
      echo "$me: marlin${node:+ (node $node)} keeps ending at once (last exit code $code); waiting 5 seconds" >&2
      sleep 5 &
      wait $!
      quick_runs=0
    fi
  done
}

if [ "$nodes" -eq 1 ]; then
  run_loop ""
fi

# Several nodes: this script keeps the modem bank up and each node's loop
# runs in a subshell of its own, which stops its host when it is stopped.
if ! start_modem; then
  stop_children
  exit 1
fi
start_gateway
node_pids=()
for ((n = 1; n <= nodes; n++)); do
  (
    modem_pid= socket= web= web_pid=
    trap on_signal TERM HUP
    run_loop "$n"
  ) <&0 &
  node_pids+=($!)
done
worst=0
live=("${node_pids[@]}")
while [ ${#live[@]} -gt 0 ]; do
  ended=
  wait -n -p ended 2>/dev/null
  rc=$?
  if [ -n "$modem_pid" ] && ! kill -0 "$modem_pid" 2>/dev/null; then
    [ "$ended" = "$modem_pid" ] || { wait "$modem_pid" 2>/dev/null; rc=$?; }
    modem_pid=
    echo "$me: marlin-modem ended (status $rc); starting it again" >&2
    start_modem || sleep 1
  fi
  start_gateway
  # The nodes still running; a loop's status is 1 after a fatal error.
  still=()
  for p in "${live[@]}"; do
    if kill -0 "$p" 2>/dev/null; then
      still+=("$p")
      continue
    fi
    status=$rc
    [ "$p" = "$ended" ] || { wait "$p" 2>/dev/null; status=$?; }
    [ "$status" -ne 0 ] && worst=1
  done
  live=("${still[@]}")
  [ -n "$ended" ] || sleep 0.1
done
stop_children
exit "$worst"
