#!/usr/bin/env bash
# A longer soak of the line than the test suite runs: CALLS callers (default
# 300) dial the run script's modem at random moments after hang-ups and
# across modem restarts; prints the table of gaps and how each was answered
# (the whole output, when it fails).
#   scripts/soak.sh [CALLS] [SEED]     (BUILD=build-dir to choose the build)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
calls=${1:-300}
seed=${2:-$(date +%s)}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
export MARLIN_BIN_DIR=$build MARLIN_SOURCE_DIR=$root
if MARLIN_SOAK_CALLS=$calls MARLIN_SOAK_SECONDS=$((calls * 10)) MARLIN_SOAK_SEED=$seed \
  "$build/tests_system" --gtest_filter='Soak.*' >"$out" 2>&1; then
  grep -E '^(soak:|\|)' "$out"
else
  cat "$out"
  exit 1
fi
