#!/bin/sh
# The installed service units pass systemd's own check.
#   units_test.sh BUILD_DIR
set -eu
build=$1
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "units_test: skipped: systemd-analyze is not installed"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/usr" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
units=$tmp/usr/lib/systemd/system
# The units run as the system user bbs, which this machine need not have.
units_list="marlin-modem.service marlin.service marlin-web.service marlin-binkd.service marlin-ftn-cycle.service marlin-ftn-cycle.timer"
for unit in $units_list; do
  sed 's/^User=bbs$/User=root/; s/^Group=bbs$/Group=root/' "$units/$unit" >"$tmp/$unit"
done
verify=""
for unit in $units_list; do verify="$verify $tmp/$unit"; done
# shellcheck disable=SC2086
if ! systemd-analyze verify --man=no $verify >"$tmp/verify.log" 2>&1; then
  if grep -q "System has not been booted with systemd\|Failed to initialize manager\|Failed to connect to bus" "$tmp/verify.log"; then
    echo "units_test: skipped: systemd-analyze cannot run here:"; cat "$tmp/verify.log"
    exit 77
  fi
  cat "$tmp/verify.log"
  exit 1
fi
# Anything said about the units themselves is a fault, even without failure.
if grep "marlin" "$tmp/verify.log"; then
  exit 1
fi
# The timer starts the cycle, which runs the installed marlin-sysop with --poll;
# binkd runs on the configuration the setup writes.
grep -q "^Unit=marlin-ftn-cycle.service$" "$tmp/marlin-ftn-cycle.timer" || { echo "the timer starts no cycle"; exit 1; }
grep -q "^ExecStart=$tmp/usr/bin/marlin-sysop ftn cycle .* --poll$" "$tmp/marlin-ftn-cycle.service" ||
  { echo "the cycle unit does not run the installed marlin-sysop"; exit 1; }
grep -q 'binkd -q -C .*/FTN}/binkd.cfg' "$tmp/marlin-binkd.service" || { echo "binkd's unit names no binkd.cfg"; exit 1; }
echo "units_test: systemd-analyze verify passed"
