#!/usr/bin/env bash
# Times `tw run` against the same programs translated to C by bench/bf2c.py and compiled with
# gcc -O2, side by side in one run, and checks both outputs. The C is timed twice: as it is, and
# counting its moves as tw does ("C+moves"), the price of the exact count that tw keeps to stop
# where stepping would; tw's count must equal that C's.
# Usage: bench/vs_c.sh BUILD_DIR CORPUS_DIR [REPEATS] [NAME...]
# Times are CPU seconds (user + system), the best of REPEATS runs taken in turn: on a shared
# machine they change far less than the wall clock. A C time under 50 ms counts as 50 ms in the
# ratio.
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

# CPU time of one run of a command; fails when its output differs from the expected.
timed() {
  local input=$1 expected=$2
  shift 2
  /usr/bin/time -f '%U %S' -o "$work/time" "$@" <"$input" >"$work/out" 2>"$work/err"
  cmp -s "$work/out" "$expected" || { echo "WRONG output: $*" >&2; return 1; }
  awk '{ printf "%.3f", $1 + $2 }' "$work/time"
}
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

# The moves line a run ended with.
moves() { grep -E '^[0-9]+ moves$' "$work/err" | tail -1; }

printf '%-12s %10s %10s %10s %10s %8s %8s\n' program gcc-O2 C+moves "tw native" "tw interp" ratio \
  "ratio+m"
for name in "${names[@]}"; do
  input=$corpus/$name.in
  [ -f "$input" ] || input=/dev/null
  python3 "$here/bf2c.py" "$corpus/$name.b" >"$work/$name.c"
  gcc -O2 -w -o "$work/$name" "$work/$name.c"
  python3 "$here/bf2c.py" --count-moves "$corpus/$name.b" >"$work/$name-moves.c"
  gcc -O2 -w -o "$work/$name-moves" "$work/$name-moves.c"
  # The three in turn, each repeat: the machine's slow and quick spells fall on all of them.
  c= counted= native= interp=
  for ((i = 0; i < repeats; i++)); do
    t=$(timed "$input" "$corpus/$name.out" "$work/$name")
    c=$(smaller "$t" "$c")
    t=$(timed "$input" "$corpus/$name.out" "$work/$name-moves")
    counted=$(smaller "$t" "$counted")
    expected=$(moves)
    t=$(timed "$input" "$corpus/$name.out" "$tw" run --engine native "$corpus/$name.b")
    native=$(smaller "$t" "$native")
    [ "$(moves)" = "$expected" ] || { echo "WRONG moves: tw $(moves), C $expected" >&2; exit 1; }
    t=$(timed "$input" "$corpus/$name.out" "$tw" run --engine interpreter "$corpus/$name.b")
    interp=$(smaller "$t" "$interp")
    [ "$(moves)" = "$expected" ] || { echo "WRONG moves: tw $(moves), C $expected" >&2; exit 1; }
  done
  ratio=$(awk -v t="$native" -v c="$c" 'BEGIN { if (c < 0.05) c = 0.05; printf "%.2f", t / c }')
  ratioCounted=$(awk -v t="$native" -v c="$counted" \
    'BEGIN { if (c < 0.05) c = 0.05; printf "%.2f", t / c }')
  printf '%-12s %10s %10s %10s %10s %8s %8s\n' "$name" "$c" "$counted" "$native" "$interp" "$ratio" \
    "$ratioCounted"
done
