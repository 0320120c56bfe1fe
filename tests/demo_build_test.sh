#!/bin/sh
# The demo start builds only the programs a sysop runs, not every test and
# benchmark: scripts/demo.sh is run in a copy of the tree with a cmake that
# only records what it is asked.
#   demo_build_test.sh SOURCE_DIR
set -eu
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/tree/scripts" "$tmp/bin"
cp "$src/scripts/demo.sh" "$tmp/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$tmp/tree/scripts/deps.sh"
printf '#!/bin/sh\necho "$*" >>"%s/cmake.log"\n' "$tmp" >"$tmp/bin/cmake"
chmod +x "$tmp/tree/scripts/deps.sh" "$tmp/bin/cmake"
# Nothing is built, so the script ends trying to start the missing host.
PATH="$tmp/bin:$PATH" bash "$tmp/tree/scripts/demo.sh" >"$tmp/demo.log" 2>&1 || true
build=$(grep -- '--build' "$tmp/cmake.log" || true)
case $build in
  *"--target marlin marlin-modem marlin-sysop marlin-edit") echo "demo_build_test: $build" ;;
  *) echo "demo_build_test: the demo builds more than the programs: ${build:-nothing}"; cat "$tmp/demo.log"; exit 1 ;;
esac
