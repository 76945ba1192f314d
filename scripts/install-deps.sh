#!/usr/bin/env bash
# Installs what building and testing KORVELIN needs on a Debian machine (as root).
set -euo pipefail
packages=(
  build-essential cmake pkg-config git dpkg-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libzip-dev zlib1g-dev libbz2-dev
  libclamav-dev clamav clamav-daemon
  clang tmux python3 zip unzip
  p7zip-full libarchive-tools
  time bc
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
