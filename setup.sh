#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, then starts Tapewright ("run") or runs every
# test ("test").
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}
case $mode in run | test | build) ;; *) echo "usage: $0 [run|test|build]" >&2; exit 2 ;; esac

packages=(
  build-essential cmake ninja-build git
  qt6-base-dev libgtest-dev fonts-liberation
  xvfb xauth          # a real X server for screenshots and headless sessions
  dosbox              # runs the compiled DOS programs
  perl fp-compiler    # checks that translated programs really run
)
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
esac
