#!/bin/sh
# The manual pages format without a warning, each naming its program.
#   man_test.sh SOURCE_DIR
set -eu
pages=$1/packaging/man
if ! command -v man >/dev/null 2>&1; then
  echo "man_test: skipped: man is not installed"
  exit 77
fi
status=0
for page in "$pages"/*.1; do
  name=$(basename "$page" .1)
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || status=1
  if [ -n "$out" ]; then
    echo "man_test: $name.1:"; echo "$out"; status=1
  fi
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || { echo "man_test: $name.1 has no NAME"; status=1; }
done
exit $status
