#!/usr/bin/env bash
# Builds everything and runs the demo system in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [ -x build/marlin-sysop ] && [ -x scripts/run.sh ]; then
  [ -d demo ] || build/marlin-sysop init demo --sysop "SYSOP" 
  exec scripts/run.sh demo
fi
cd "${DEMO_DIR:-.}"
exec "$OLDPWD/build/marlin"
