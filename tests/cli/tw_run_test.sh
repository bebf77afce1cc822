#!/usr/bin/env bash
# tw run from the outside: output bytes, the moves line, exit statuses and usage errors.
set -u
tw=$1
corpus=$2/bench/programs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
skipped=0
# The public programs live beside the project; a clone without them runs the rest.
have_corpus=false
if [ -f "$corpus/bench.b" ]; then have_corpus=true; else
  echo "SKIP the checks on the public programs: $corpus is missing (the folder beside the project)"
fi
skip() {  # what is skipped
  skipped=$((skipped + 1))
  echo "SKIP $1: needs $corpus"
}

check() {  # name, expected, actual
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}

# The classic hello world, and corpus programs with their expected output and command counts.
printf '%s' '++++++++[>++++[>++>+++>+++>+<<<<-]>+>+>->>+[<]<-]>>.>---.+++++++..+++.>>.<-.<.+++.------.--------.>>+.>++.' >"$work/hello.b"
check "hello output" "Hello World!" "$("$tw" run "$work/hello.b" 2>"$work/err")"
grep -qE '^[0-9]+ moves$' "$work/err" && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL hello moves line"; }
check "hello stderr is one line" "1" "$(wc -l <"$work/err")"
# Loading Qt's libraries took longer than the whole of a short run.
check "tw needs no Qt library" "" "$(readelf -d "$tw" | grep -o 'libQt[^]]*')"

if ! $have_corpus; then skip "corpus outputs and moves"; else
for case in bench:27 cristofd-misctest:2 numwarp:1243 rot13:10 cristofd-endtest:6 factor:36; do
  name=${case%%:*}
  input=/dev/null
  [ -f "$corpus/$name.in" ] && input=$corpus/$name.in
  "$tw" run "$corpus/$name.b" <"$input" >"$work/$name.out" 2>"$work/$name.err"
  check "$name status" 0 $?
  if cmp -s "$work/$name.out" "$corpus/$name.out"; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAIL $name output differs"; fi
done
check "bench moves" "953344872 moves" "$(cat "$work/bench.err")"
check "factor moves" "5313152436 moves" "$(cat "$work/factor.err")"
fi

# Output is written byte for byte: no line-break rewriting.
printf '%s' '+++++++++++++.---.' >"$work/crlf.b"
check "raw CR LF" "0d0a" "$("$tw" run "$work/crlf.b" 2>/dev/null | od -An -tx1 | tr -d ' \n')"

# End of input: keep (default), 0 or 255.
printf '%s' '+++,.' >"$work/eof.b"
check "eof keep" "03" "$("$tw" run "$work/eof.b" </dev/null 2>/dev/null | od -An -tx1 | tr -d ' \n')"
check "eof 0" "00" "$("$tw" run --eof 0 "$work/eof.b" </dev/null 2>/dev/null | od -An -tx1 | tr -d ' \n')"
check "eof 255" "ff" "$("$tw" run --eof=255 "$work/eof.b" </dev/null 2>/dev/null | od -An -tx1 | tr -d ' \n')"

# Fatal errors: status 1, the window's message after the moves.
printf '%s' '+.--' >"$work/low.b"
"$tw" run --fatal-value-low "$work/low.b" >/dev/null 2>"$work/err"
check "fatal status" 1 $?
check "fatal stderr" $'3 moves\nFatal error: Value can\'t be less than zero! Program stopped.' "$(cat "$work/err")"
printf '%s' '>>>>' >"$work/ptr.b"
"$tw" run --memsize 2 --fatal-ptr-high "$work/ptr.b" 2>"$work/err"
check "memsize and pointer switch" $'2 moves\nFatal error: Pointer can\'t be higher than memory size! Program stopped.' "$(cat "$work/err")"

# Refused programs and bad usage: status 2 with a message.
printf '%s' '+[>[-]<' >"$work/open.b"
"$tw" run "$work/open.b" 2>"$work/err"
check "unmatched status" 2 $?
check "unmatched message" "ERROR: Unmatched [" "$(cat "$work/err")"
if $have_corpus; then
  "$tw" run "$corpus/cristofd-open.b" 2>"$work/err"
  check "unmatched corpus status" 2 $?
  check "unmatched corpus message" "ERROR: Unmatched [" "$(cat "$work/err")"
fi
: >"$work/empty.b"
"$tw" run "$work/empty.b" 2>"$work/err"
check "empty message" "Can't run empty script" "$(cat "$work/err")"
"$tw" run "$work/missing.b" 2>"$work/err"
check "missing file status" 2 $?
grep -q "cannot read" "$work/err" && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL missing file message"; }
"$tw" run --instructions abc "$work/hello.b" 2>/dev/null
check "short instruction set" 2 $?
"$tw" run --bogus "$work/hello.b" 2>/dev/null
check "unknown option" 2 $?

# Custom instruction characters, also when the first one is a minus.
printf '%s' 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaae+' >"$work/letters.b"
check "letters" "A" "$("$tw" run --instructions abcdefgh "$work/letters.b" 2>/dev/null | tr -d '+')"
printf '%s' '-----------------------------------------------------------------.' >"$work/minus.b"
check "instructions=" "A" "$("$tw" run --instructions=-+\>\<.,[] "$work/minus.b" 2>/dev/null)"

# Breakpoints and watches: a pause line where the window would pause, and the run goes on with
# its output and moves unchanged.
printf '%s' '+++[>++<-]>.' >"$work/loop.b"
"$tw" run --break-at 5 --break-at 2 "$work/loop.b" >"$work/out" 2>"$work/err"
check "break-at status" 0 $?
check "break-at output" "06" "$(od -An -tx1 <"$work/out" | tr -d ' \n')"
check "break-at lines" "pause: breakpoint, InstrPos 5, pointer 0, 4 moves, cells 0-3: [3] 0 0 0
pause: breakpoint, InstrPos 5, pointer 0, 10 moves, cells 0-3: [2] 2 0 0
pause: breakpoint, InstrPos 5, pointer 0, 16 moves, cells 0-3: [1] 4 0 0
24 moves" "$(cat "$work/err")"
"$tw" run --watch 1=4 --watch 7 "$work/loop.b" >/dev/null 2>"$work/err"
check "watch lines" "pause: cell 1 changed from 2 to 4, InstrPos 8, pointer 1, 13 moves, cells 0-4: 2 [4] 0 0 0
24 moves" "$(cat "$work/err")"
"$tw" run --watch 0=x2 "$work/loop.b" 2>&1 >/dev/null | grep -c '^pause: cell 0 changed from 3 to 2,' >"$work/n"
check "watch with a hexadecimal value" "1" "$(cat "$work/n")"
"$tw" run --watch-pointer 1 "$work/loop.b" >/dev/null 2>"$work/err"
check "watch-pointer lines" "pause: pointer reached cell 1 from cell 0, InstrPos 6, pointer 1, 5 moves, cells 0-4: 3 [0] 0 0 0
pause: pointer reached cell 1 from cell 0, InstrPos 6, pointer 1, 11 moves, cells 0-4: 2 [2] 0 0 0
pause: pointer reached cell 1 from cell 0, InstrPos 6, pointer 1, 17 moves, cells 0-4: 1 [4] 0 0 0
pause: pointer reached cell 1 from cell 0, InstrPos 12, pointer 1, 23 moves, cells 0-4: 0 [6] 0 0 0
24 moves" "$(cat "$work/err")"
# In one stream, a pause line comes after the output before it and before the output after it.
printf '%s' '>++++++++[<++++++++>-]<+.+.' >"$work/ab.b"
"$tw" run --watch 0=66 "$work/ab.b" >"$work/merged" 2>&1
check "pause line between the outputs" "Apause: cell 0 changed from 65 to 66, InstrPos 27, pointer 0, 110 moves, cells 0-3: [66] 0 0 0|B111 moves|" "$(tr '\n' '|' <"$work/merged")"
"$tw" run --watch-pointer 40000 "$work/loop.b" 2>/dev/null
check "watch-pointer beyond the tape" 2 $?
"$tw" run --watch 40000 "$work/loop.b" 2>/dev/null
check "watch beyond the tape" 2 $?
"$tw" run --break-at 0 "$work/loop.b" 2>/dev/null
check "break-at 0" 2 $?

# Both engines give the same bytes, the same "N moves", message and status, also where small
# tapes wrap and switches stop the program.
same_on_both_engines() {  # program, input, options
  local engine
  for engine in native interpreter; do
    # shellcheck disable=SC2086
    timeout 60 "$tw" run --engine $engine $3 "$1" <"$2" >"$work/$engine.out" 2>"$work/$engine.err"
    echo "status $?" >>"$work/$engine.err"
  done
  if cmp -s "$work/native.out" "$work/interpreter.out" &&
    cmp -s "$work/native.err" "$work/interpreter.err"; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAIL engines differ: $(basename "$1") $3"; fi
}
if ! $have_corpus; then skip "both engines on the public programs"; else
for name in bench bench2 numwarp rot13 cristofd-misctest cristofd-endtest cristofd-30000 \
  cristofd-leftmargin cristofd-rightmargin factor; do
  input=/dev/null
  [ -f "$corpus/$name.in" ] && input=$corpus/$name.in
  for options in "" "--memsize 100" "--fatal-ptr-low --fatal-ptr-high --memsize 200" \
    "--fatal-value-high --fatal-value-low"; do
    same_on_both_engines "$corpus/$name.b" "$input" "$options"
  done
done
fi

# The same on the project's own programs, so that a clone alone compares the engines too.
printf '%s' '++++[>+>++>+++<<<-]>[>]<[<]>[.>]<<<[-]++++++++[<++++++++>-]<.' >"$work/scan.b"
for name in hello loop scan; do
  for options in "" "--memsize 5" "--fatal-ptr-low --fatal-ptr-high --memsize 2" \
    "--fatal-value-high --fatal-value-low"; do
    same_on_both_engines "$work/$name.b" /dev/null "$options"
  done
done

# A failed write ends the run where the write failed, with either engine, also when the program
# would go on for ever or move on after its output.
if [ -w /dev/full ]; then
  for tail in '>+[]' '>>>>..........'; do
    python3 -c "import sys; open(sys.argv[1],'w').write('.'*100+'<'+'.'*65436+sys.argv[2])" \
      "$work/full.b" "$tail"
    for engine in native interpreter; do
      timeout 60 "$tw" run --engine $engine --memsize 2 "$work/full.b" >/dev/full 2>"$work/err"
      check "failed write, $engine, $tail: status" 1 $?
      check "failed write, $engine, $tail: stderr" $'65537 moves\ntw run: cannot write the output: No space left on device' "$(cat "$work/err")"
    done
  done
fi
"$tw" run --engine jit "$work/hello.b" 2>/dev/null
check "unknown engine" 2 $?

# --profile: the output, the status and the last line of standard error as without it; before
# that line one line per loop, by own moves, the most first.
printf '++\n[>+++[-]<-]' >"$work/nested.b"
"$tw" run --profile "$work/nested.b" >"$work/out" 2>"$work/err"
check "profile status" 0 $?
check "profile lines" $'loop 2:1 passes 2 moves 15 share 48.39%\nloop 2:6 passes 6 moves 14 share 45.16%\n31 moves' "$(cat "$work/err")"
# Cut short by a fatal error: only what ran is counted, and the message still comes last; a
# loop never entered has its [ only.
printf '[-]+[>+<-]>[--]' >"$work/cut.b"
"$tw" run --profile --fatal-value-low "$work/cut.b" 2>"$work/err" >/dev/null
check "profile fatal status" 1 $?
check "profile fatal lines" $'loop 1:5 passes 1 moves 6 share 54.55%\nloop 1:12 passes 0 moves 2 share 18.18%\nloop 1:1 passes 0 moves 1 share 9.09%\n11 moves\nFatal error: Value can\'t be less than zero! Program stopped.' "$(cat "$work/err")"
profile_same() {  # program, input, options: --profile changes nothing but adds the loop lines
  # shellcheck disable=SC2086
  "$tw" run $3 "$1" <"$2" >"$work/plain.out" 2>"$work/plain.err"
  echo "status $?" >>"$work/plain.err"
  # shellcheck disable=SC2086
  "$tw" run --profile $3 "$1" <"$2" >"$work/prof.out" 2>"$work/prof.err"
  echo "status $?" >>"$work/prof.err"
  if cmp -s "$work/plain.out" "$work/prof.out" &&
    cmp -s "$work/plain.err" <(grep -v '^loop ' "$work/prof.err"); then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAIL --profile changes the run: $(basename "$1") $3"; fi
  # Loops by own moves, the most first; each share is its moves over the total.
  if awk '/^loop /{ if (seen && $6 > last) bad = 1; last = $6; seen = 1; total += $6 }
          / moves$/{ moves = $1 }
          END { exit bad || total > moves }' "$work/prof.err"; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAIL --profile loop order or sum: $(basename "$1") $3"; fi
}
profile_same "$work/nested.b" /dev/null ""
profile_same "$work/hello.b" /dev/null "--memsize 5"
if ! $have_corpus; then skip "--profile on the public programs"; else
  for name in factor rot13 numwarp; do
    input=/dev/null
    [ -f "$corpus/$name.in" ] && input=$corpus/$name.in
    profile_same "$corpus/$name.b" "$input" ""
  done
fi
"$tw" --help | grep -q -- "--profile" && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL help on --profile"; }

# With TW_PERF_MAP set, the native code of a run names its parts for perf in /tmp/perf-PID.map:
# a symbol per piece of a node's code by its kind and position (the code a run seldom takes lies
# apart, after the rest), and the ways out after them all. The program runs long enough for its
# native code to be made.
if [ "$(uname -m)" != x86_64 ]; then
  skipped=$((skipped + 1))
  echo "SKIP perf map: no native code on $(uname -m)"
else
  printf '%s' '-[>-[-]<-]>.' >"$work/hot.b"
  TW_PERF_MAP=1 "$tw" run "$work/hot.b" >/dev/null 2>&1 &
  pid=$!
  wait $pid
  map=/tmp/perf-$pid.map
  check "perf map" "tw:block@1 tw:exits tw:linear@5 tw:open@2 tw:output@12" \
    "$(grep -oE '^[0-9a-f]+ [0-9a-f]+ tw:(block@1|open@2|linear@5|output@12|exits)$' "$map" \
      2>/dev/null | cut -d' ' -f3 | sort -u | tr '\n' ' ' | sed 's/ $//')"
  check "perf map ends with the ways out" "tw:exits" "$(tail -n 1 "$map" 2>/dev/null | cut -d' ' -f3)"
  rm -f "$map"
fi

"$tw" --help | grep -q -- "--instructions" && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL help"; }

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
