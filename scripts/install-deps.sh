#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need,
# only those that are missing. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libbenchmark-dev
  umockdev libumockdev-dev
  qt6-base-dev qt6-base-dev-tools
  libboost-regex-dev libboost-filesystem-dev
  zlib1g-dev libssl-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool
  qemu-system-x86 linux-image-amd64 busybox-static sdparm cpio xz-utils zstd
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
