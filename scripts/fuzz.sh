#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
SECONDS_EACH=${FUZZ_SECONDS:-20}
BUILD=${BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLIN_FUZZ=ON
cmake --build "$BUILD" -j"$(nproc)"
status=0
pids=()
for f in "$BUILD"/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  mkdir -p "$BUILD/corpus/$name"
  # Seeds kept in the tree (read only; what is found goes to the build's corpus).
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  ( "$f" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 "$BUILD/corpus/$name" "${seeds[@]}" \
        >"$BUILD/$name.log" 2>&1 && echo "fuzz $name: ok" ) || { echo "fuzz $name: FAILED"; tail -40 "$BUILD/$name.log"; exit 1; } &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
