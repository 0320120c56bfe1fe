#!/bin/sh
# The manual pages the build wrote format without a warning, each naming its
# program and the project's version.
#   man_test.sh BUILD_DIR VERSION
set -eu
pages=$1/man
version=$2
if ! command -v man >/dev/null 2>&1; then
  echo "man_test: skipped: man is not installed"
  exit 77
fi
status=0
count=0
for page in "$pages"/*.1; do
  [ -f "$page" ] || continue
  count=$((count + 1))
  name=$(basename "$page" .1)
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || status=1
  if [ -n "$out" ]; then
    echo "man_test: $name.1:"; echo "$out"; status=1
  fi
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || { echo "man_test: $name.1 has no NAME"; status=1; }
  head -n 1 "$page" | grep -q "\"Marlin $version\"" || { echo "man_test: $name.1 does not give version $version"; status=1; }
done
[ "$count" -gt 0 ] || { echo "man_test: no manual pages in $pages"; status=1; }
exit $status
