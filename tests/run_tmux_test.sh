#!/bin/sh
# The run script with MARLIN_TMUX: the console runs in a detached tmux
# session a sysop can attach to, and the script waits for it and ends with
# its exit code (here E at the waiting screen: 0).
#   run_tmux_test.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$2
if ! command -v tmux >/dev/null 2>&1; then
  echo "run_tmux_test: skipped: tmux is not installed"
  exit 77
fi
tmp=$(mktemp -d)
# A tmux server of this test's own, in its own socket directory.
export TMUX_TMPDIR=$tmp
unset TMUX
run_pid=
cleanup() {
  [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null
  tmux -L marlin kill-server 2>/dev/null || true
  [ -n "$run_pid" ] && wait "$run_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
"$build/marlin-sysop" init "$tmp/system" --sysop "ADA SYSOP" --password SECRET >/dev/null

MARLIN_TMUX=node1 MARLIN_TELNET=127.0.0.1:0 MARLIN_BIN_DIR=$build \
  bash "$src/scripts/run.sh" "$tmp/system" </dev/null >"$tmp/run.log" 2>&1 &
run_pid=$!

screen_has() { tmux -L marlin capture-pane -p -t node1 2>/dev/null | grep -q "$1"; }
i=0
until screen_has "System ready for access"; do
  i=$((i + 1))
  if [ $i -gt 200 ]; then
    echo "run_tmux_test: the console never showed the waiting screen"; cat "$tmp/run.log"
    tmux -L marlin capture-pane -p -t node1 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done
# The sysop, attached, presses E.
tmux -L marlin send-keys -t node1 E
set +e
wait "$run_pid"
code=$?
set -e
run_pid=
[ "$code" -eq 0 ] || { echo "run_tmux_test: the run script ended with $code"; cat "$tmp/run.log"; exit 1; }
if tmux -L marlin has-session -t node1 2>/dev/null; then
  echo "run_tmux_test: the tmux session outlived the run"; exit 1
fi
echo "run_tmux_test: console in tmux, E passed on exit code 0"
