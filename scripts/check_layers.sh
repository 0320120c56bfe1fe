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
# The I/O state's rule: outside src/io/ nothing writes a field of `Io`; the
# session's I/O is changed through io's operations (set_switch, IoScope, ...),
# so a reader can tell a change that stays from one that is put back. An Io
# is named io (io_ as a member) there, which lets the check see its fields;
# raw OPTION_SET calls stay out of the program (tests may speak in codes).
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
  END { exit bad }' || bad=1

# Writes of Io fields outside io/: an assignment, an increment, a mutating
# member call, a move out.
outside=""
for d in src/* tools tests bench fuzz; do
  case $d in src/io) ;; *) [ -d "$d" ] && outside="$outside $d" ;; esac
done
program=""
for d in $outside; do
  case $d in src/testing|tests|bench|fuzz) ;; *) program="$program $d" ;; esac
done
report() {  # report LABEL: the lines on standard input, each with LABEL; fails when there are any
  awk -v label="$1" '{ print label ": " $0 > "/dev/stderr"; n++ } END { exit n > 0 }'
}
field='\bio(_|\(\))?\.[a-z_][a-z_0-9]*(\.[a-z_][a-z_0-9]*)*(\[[^]]*\])?'
grep -rnE --include='*.h' --include='*.cpp' \
  -e "$field[[:space:]]*([-+*/%|&^]|<<|>>)?=[^=]" -e "$field[[:space:]]*(\+\+|--)" \
  -e "(\+\+|--)[[:space:]]*([a-z_]+\.)*io_?\.[a-z_]" \
  -e "$field\.(reset|swap|assign|clear|append|push_back|emplace_back|insert|erase)\(" \
  -e "std::(move|swap)\(([a-z_]+\.)*io_?\.[a-z_]" $outside /dev/null |
  report "Io field written outside io/" || bad=1
# An Io named otherwise would hide its writes from the check above.
grep -rnE --include='*.h' --include='*.cpp' \
  -e '\bIo[[:space:]]*[&*][[:space:]]*[a-z_]+' -e '\bIo[[:space:]]+[a-z_]+[[:space:]]*[({;]' $outside /dev/null |
  grep -vE '\bIo[[:space:]]*[&*]?[[:space:]]*io_?[[:space:]]*[^a-z_0-9]' |
  report "Io not named io outside io/" || bad=1
# The option codes' setter in the program outside io/.
grep -rnE --include='*.h' --include='*.cpp' 'OPTION_SET' $program /dev/null |
  grep -vE '_test\.cpp:|test_support\.h:' | report "OPTION_SET outside io/" || bad=1
exit ${bad:-0}
