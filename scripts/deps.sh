#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# binkd (the mailer) and crashmail (the tosser, with zip and unzip for its
# bundles) carry a system's message network mail; multimail is the offline
# reader the tests of offline mail drive.
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev
          clang libclang-rt-14-dev telnet lrzsz tmux libzip-dev socat
          openssh-server openssh-client
          binkd crashmail multimail zip unzip)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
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
