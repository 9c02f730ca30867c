#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tarnwick need.
# Safe to run again: only packages that are missing are installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libbullet-dev libembree-dev
  libsdl2-dev libepoxy-dev libimgui-dev libstb-dev fonts-dejavu-core
  libcpp-httplib-dev nlohmann-json3-dev
  xvfb xauth mesa-utils libgl1-mesa-dri
  strace
  clang libclang-rt-14-dev
  python3 bc
  libopenvdb-dev libboost-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    >/tmp/tarnwick-deps.log 2>&1 || { tail -20 /tmp/tarnwick-deps.log; exit 1; }
  echo "deps: installed"
else
  echo "deps: all required packages are present"
fi
