#!/usr/bin/env bash
# Installs the Debian packages Verdaloom needs to build, run and test.
# Packages already present are skipped without calling apt, so a second run is instant.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config clang-format libsdl2-dev libimgui-dev libmeshoptimizer-dev libstb-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libgl-dev libegl-dev
  # CI's second compiler (make release-check) and its lint (make lint)
  clang-14 clang-tidy-14
  # test oracles for the .x reader only: assimp and its test models
  libassimp-dev assimp-testmodels
  # run and test (Dear ImGui's GL loader opens libGL.so.1 even on EGL)
  libgl1 libgl1-mesa-dri libegl1 libegl-mesa0 xvfb xauth
  # the font of dialog boxes and the file chooser (DejaVu Sans Condensed, DejaVu Sans beside it)
  fonts-dejavu-core fonts-dejavu-extra
  # the full-screen test under a window manager: openbox on Xvfb, the window read back through
  # Xlib (x11-utils' xwininfo and xprop show the same by hand)
  openbox x11-utils libx11-dev
  # test oracle for treegen's glTF files: the Khronos validator runs on node
  nodejs
)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
# Some node distributions bring their own npm; Debian's nodejs needs the npm package beside it.
command -v npm >/dev/null 2>&1 || missing+=(npm)

# The glTF validator is an npm package, installed into the build folder rather than system-wide.
# Without npm or without the registry the glTF check is skipped, with a message, and nothing fails.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
validator_version=2.0.0-dev.3.10
install_validator() {
  local prefix="$root/build/gltf-validator"
  [[ -f "$prefix/node_modules/gltf-validator/package.json" ]] && return 0
  if ! command -v npm >/dev/null 2>&1; then
    echo "install-deps: npm is missing; the glTF validator test will be skipped" >&2
    return 0
  fi
  echo "Installing gltf-validator $validator_version into $prefix"
  mkdir -p "$prefix"
  timeout 300 npm install --prefix "$prefix" --no-audit --no-fund --loglevel=error \
      "gltf-validator@$validator_version" >&2 ||
    echo "install-deps: npm could not install gltf-validator; the glTF validator test will be skipped" >&2
}

if [[ ${#missing[@]} -eq 0 ]]; then
  install_validator
  exit 0
fi

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
else
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# Another package installation (an update manager, a second terminal) holds the package lock for
# as long as it runs: wait for it, as the package tools can, rather than failing at once.
lock_timeout=${INSTALL_DEPS_LOCK_TIMEOUT:-600}
lock_poll=${INSTALL_DEPS_LOCK_POLL:-5}
apt_waiting_for_lock() {
  local started=$SECONDS told=0 status errors
  while true; do
    status=0
    # Standard output passes through; the errors are kept to tell a held lock from a failure.
    { errors=$("${sudo[@]}" apt-get "$@" 2>&1 1>&3 3>&-); } 3>&1 || status=$?
    if [[ $status -eq 0 ]] || ! grep -qE 'Could not get lock|Unable to acquire' <<<"$errors"; then
      [[ -z "$errors" ]] || echo "$errors" >&2
      return "$status"
    fi
    if (( SECONDS - started >= lock_timeout )); then
      echo "$errors" >&2
      echo "install-deps: another package installation still holds the package lock after" \
           "${lock_timeout} s; run this again once it has finished" >&2
      return "$status"
    fi
    if (( ! told )); then
      echo "install-deps: another package installation holds the package lock;" \
           "waiting up to ${lock_timeout} s for it to finish" >&2
      told=1
    fi
    sleep "$lock_poll"
  done
}

apt_waiting_for_lock update -qq
apt_waiting_for_lock install -y -qq --no-install-recommends "${missing[@]}"
install_validator
