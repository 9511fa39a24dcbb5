#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine and builds into out/.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev libgl-dev libglib2.0-dev
  zlib1g-dev libminizip-dev libpugixml-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  bison libcapstone-dev libunicorn-dev tcc libxml2-utils poppler-utils
  fonts-liberation2 fonts-dejavu-core
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup.sh: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B out -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build out --parallel "$(nproc)"
