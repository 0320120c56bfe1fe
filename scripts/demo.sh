#!/usr/bin/env bash
# Builds the programs (not the tests and benchmarks: scripts/test.sh builds
# those) and runs the demo system in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target marlin marlin-modem marlin-sysop marlin-edit
if [ -x build/marlin-sysop ] && [ -x scripts/run.sh ]; then
  if [ ! -d demo ]; then
    build/marlin-sysop init demo --sysop "SYSOP"
    # The generated password is shown once: give the sysop time to note it
    # before the console takes the screen.
    if [ -t 0 ]; then
      read -r -p "Note the password, then press ENTER to start the demo system. " _
    fi
  fi
  # The address the run script gives the modem: the default, or the setting.
  telnet_at=${MARLIN_TELNET:-127.0.0.1:2323}
  echo "Callers: telnet ${telnet_at%:*} ${telnet_at##*:}"
  exec scripts/run.sh demo
fi
cd "${DEMO_DIR:-.}"
exec "$OLDPWD/build/marlin"
