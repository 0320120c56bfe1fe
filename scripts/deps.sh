#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are
# missing, and the browser terminal's xterm.js from the npm registry into
# web/node_modules (not part of the repository's files). binkd (the mailer)
# and crashmail (the tosser, with zip and unzip for its bundles) carry a
# system's message network mail; multimail is the offline reader the tests of
# offline mail drive.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# xterm.js at the version web/package-lock.json names, when npm is there.
web_deps() {
  local web=$here/../web want have
  want=$(sed -n 's/.*"@xterm\/xterm": *"\([^"]*\)".*/\1/p' "$web/package.json")
  have=$(sed -n '1,/"version"/s/^ *"version": *"\([^"]*\)".*/\1/p' "$web/node_modules/@xterm/xterm/package.json" 2>/dev/null || true)
  [ -f "$web/node_modules/@xterm/xterm/lib/xterm.js" ] && [ "$have" = "$want" ] && return 0
  if ! command -v npm >/dev/null 2>&1; then
    echo "npm is missing: the browser terminal needs it once (apt-get install npm)" >&2
    return 0
  fi
  (cd "$web" && npm ci --no-audit --no-fund --ignore-scripts)
}
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev
          clang libclang-rt-14-dev telnet lrzsz tmux libzip-dev socat
          openssh-server openssh-client
          binkd crashmail multimail zip unzip
          websockify chromium openssl)
# npm for xterm.js: Debian's package where no Node.js brought its own.
command -v npm >/dev/null 2>&1 || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  web_deps
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
web_deps
