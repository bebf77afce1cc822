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
  fonts-freefont-ttf  # FreeMono has the control pictures (a 0 byte as U+2400) that name the output's control bytes
  xvfb xauth          # a real X server for screenshots and headless sessions
  dosbox              # runs the compiled DOS programs
  perl fp-compiler    # checks that translated programs really run
  libasmjit-dev       # the native free-run engine
  clang-14 libclang-rt-14-dev  # libFuzzer for the fuzz targets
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
  package) cd build && exec cpack -G DEB ;;  # build/tapewright_VERSION_ARCH.deb
  test)
    status=0
    (cd build && ctest --output-on-failure --parallel 2) || status=1
    # Every target again with ASan and UBSan (the tests set the sanitizers' options), and the
    # libraries linked once with LTO so that GCC reports two types of one name.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON -DTW_ODR_CHECK=ON
    cmake --build build-asan || status=1
    (cd build-asan && ctest --output-on-failure --parallel 2) || status=1
    # The fuzz targets, each over its corpus and some thousands of new inputs.
    if command -v clang++-14 >/dev/null; then
      cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++-14 -DTW_FUZZ=ON
      cmake --build build-fuzz --target fuzz_all || status=1
      (cd build-fuzz && ctest -L fuzz --output-on-failure --parallel 2) || status=1
    fi
    exit $status
    ;;
esac
