#!/usr/bin/env bash
# Builds everything from nothing (warnings are errors) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLIN_WERROR=ON "$@"
cmake --build "$BUILD" -j"$(nproc)"
# Many end-to-end tests run real processes side by side; one that fails is
# run again (up to three runs in all) so that a loaded machine's hiccup does
# not fail the run, while a test that fails every time still does.
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" --timeout 300 --repeat until-pass:3
