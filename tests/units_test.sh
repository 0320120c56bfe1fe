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
for unit in marlin-modem.service marlin.service marlin-web.service; do
  sed 's/^User=bbs$/User=root/; s/^Group=bbs$/Group=root/' "$units/$unit" >"$tmp/$unit"
done
if ! systemd-analyze verify --man=no "$tmp/marlin-modem.service" "$tmp/marlin.service" "$tmp/marlin-web.service" >"$tmp/verify.log" 2>&1; then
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
echo "units_test: systemd-analyze verify passed"
