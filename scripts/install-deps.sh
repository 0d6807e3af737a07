#!/usr/bin/env bash
# Installs the Debian packages Verdaloom needs to build, run and test.
# Packages already present are skipped without calling apt, so a second run is instant.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config libsdl2-dev libimgui-dev libmeshoptimizer-dev libstb-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libgl-dev libegl-dev
  # run and test (Dear ImGui's GL loader opens libGL.so.1 even on EGL)
  libgl1 libgl1-mesa-dri libegl1 libegl-mesa0 xvfb xauth
)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
else
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
