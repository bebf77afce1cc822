#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, then starts Tapewright ("run"), runs every
# test ("test") or makes the Debian package ("package").
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}
case $mode in run | test | build | package) ;; *) echo "usage: $0 [run|test|build|package]" >&2; exit 2 ;; esac

packages=(
  build-essential cmake ninja-build git
  qt6-base-dev libgtest-dev fonts-liberation
  fonts-freefont-ttf  # FreeMono draws the control pictures (a 0 byte as U+2400) in the output
  xvfb xauth          # a real X server for screenshots and headless sessions
  dosbox              # runs the compiled DOS programs
  perl fp-compiler    # checks that translated programs really run
  libasmjit-dev       # the native free-run engine
)
# Installation and the Debian package: their validators and tools, used by the install test.
packages+=(desktop-file-utils appstream shared-mime-info man-db dpkg-dev file)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

case $mode in
  run) exec build/app/tapewright ;;
  test) cd build && exec ctest --output-on-failure --parallel 2 ;;
  package) cd build && exec cpack -G DEB ;;  # build/tapewright_VERSION_ARCH.deb
esac
