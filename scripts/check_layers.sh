#!/bin/sh
# The layering rule: every #include "layer/..." points down or sideways.
#
#   platform <- data <- io <- log, users, menus, messages, files, scl <- session
#
# The subsystems may include each other's headers (and the test rig of
# src/testing/, which sits beside them); tools/ may include everything but
# session/. Tests, fuzz targets and benchmarks outside src/ may include
# anything. Prints each include that points up and fails if any does.
#
# Usage: check_layers.sh [ROOT]   (default: the tree this script is in)
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

dirs=""
for d in src/* tools; do [ -d "$d" ] && dirs="$dirs $d"; done

grep -rnE --include='*.h' --include='*.cpp' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' $dirs /dev/null |
awk -v dirs="$dirs" '
  BEGIN {
    rank["platform"] = 0; rank["data"] = 1; rank["io"] = 2
    split("log users menus messages files scl testing tools", mid, " ")
    for (i in mid) rank[mid[i]] = 3
    rank["session"] = 4
    n = split(dirs, list, " ")
    for (i = 1; i <= n; i++) {
      layer = list[i]; sub(/^src\//, "", layer)
      if (!(layer in rank)) { print "check_layers: " list[i] " is not a known layer" > "/dev/stderr"; bad = 1 }
    }
  }
  {
    file = $0; sub(/:.*/, "", file)
    layer = file; sub(/^src\//, "", layer); sub(/\/.*/, "", layer)
    target = $0; sub(/^[^"]*"/, "", target); sub(/\/.*/, "", target)
    if ((layer in rank) && (target in rank) && target != "tools" && rank[target] > rank[layer]) {
      print "upward include: " $0 > "/dev/stderr"; bad = 1
    }
  }
  END { exit bad }'
