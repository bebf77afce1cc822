#!/usr/bin/env bash
# Times `tw run` against the same programs translated to C by bench/bf2c.py and compiled with
# gcc -O2, side by side in one run, and checks both outputs.
# Usage: bench/vs_c.sh BUILD_DIR CORPUS_DIR [REPEATS] [NAME...]
# Times are CPU seconds (user + system), the best of REPEATS runs: on a shared machine they
# change far less than the wall clock. A C time under 50 ms counts as 50 ms in the ratio.
set -euo pipefail
build=$1
corpus=$2
repeats=${3:-3}
shift $(($# < 3 ? $# : 3))
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(mandelbrot factor dbfi long hanoi bench)
here=$(cd "$(dirname "$0")" && pwd)
tw=$build/app/tw
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best CPU time of a command over the repeats; fails when an output differs from the expected.
best() {
  local input=$1 expected=$2
  shift 2
  local best=
  for ((i = 0; i < repeats; i++)); do
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" <"$input" >"$work/out" 2>/dev/null
    cmp -s "$work/out" "$expected" || { echo "WRONG output: $*" >&2; return 1; }
    local t
    t=$(awk '{ printf "%.3f", $1 + $2 }' "$work/time")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

printf '%-12s %10s %10s %10s %8s\n' program gcc-O2 "tw native" "tw interp" ratio
for name in "${names[@]}"; do
  input=$corpus/$name.in
  [ -f "$input" ] || input=/dev/null
  python3 "$here/bf2c.py" "$corpus/$name.b" >"$work/$name.c"
  gcc -O2 -w -o "$work/$name" "$work/$name.c"
  c=$(best "$input" "$corpus/$name.out" "$work/$name")
  native=$(best "$input" "$corpus/$name.out" "$tw" run --engine native "$corpus/$name.b")
  interp=$(best "$input" "$corpus/$name.out" "$tw" run --engine interpreter "$corpus/$name.b")
  ratio=$(awk -v t="$native" -v c="$c" 'BEGIN { if (c < 0.05) c = 0.05; printf "%.2f", t / c }')
  printf '%-12s %10s %10s %10s %8s\n' "$name" "$c" "$native" "$interp" "$ratio"
done
