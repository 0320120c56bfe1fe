#!/bin/sh
# The layering rule: every #include "layer/..." points down or sideways.
#
#   platform <- data <- io <- log, users, menus, messages, files, scl <- session
#
# The subsystems may include each other's headers; tools/ may include
# everything but session/. Tests, fuzz targets and benchmarks outside src/ may
# include anything. Prints each include that points up and fails if any does.
#
# Usage: check_layers.sh [ROOT]   (default: the tree this script is in)
root=${1:-$(dirname "$0")/..}

rank() {
  case $1 in
    platform) echo 0 ;;
    data) echo 1 ;;
    io) echo 2 ;;
    log | users | menus | messages | files | scl) echo 3 ;;
    tools) echo 3 ;;
    session) echo 4 ;;
    *) echo "" ;;
  esac
}

bad=0
for dir in "$root"/src/* "$root"/tools; do
  [ -d "$dir" ] || continue
  layer=$(basename "$dir")
  own=$(rank "$layer")
  if [ -z "$own" ]; then
    echo "check_layers: src/$layer is not a known layer" >&2
    bad=1
    continue
  fi
  # file:line:#include "target/..."
  hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$dir" \
    --include='*.h' --include='*.cpp' 2>/dev/null)
  [ -n "$hits" ] || continue
  while IFS= read -r hit; do
    target=$(printf '%s\n' "$hit" | sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]+"([a-z_]+)\/.*/\1/')
    theirs=$(rank "$target")
    [ -n "$theirs" ] || continue
    if [ "$theirs" -gt "$own" ]; then
      echo "upward include: ${hit#"$root"/}" >&2
      bad=1
    fi
  done <<HITS
$hits
HITS
done
exit $bad
