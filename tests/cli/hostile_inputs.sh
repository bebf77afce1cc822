#!/usr/bin/env bash
# Bad input for tw and bfd.com: each ends with its message and status, never with a crash, a
# hang or a silent success. Arguments: tw, bfd.com, and "sanitized" for the sanitizer build
# (where address-space limits cannot be used).
set -u
tw=$1
bfd=$2
sanitized=${3:-}
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# name, expected status, a text that standard error (or bfd's answer) must contain, command...
expect() {
  local name=$1 status=$2 text=$3
  shift 3
  timeout 120 "$@" </dev/null >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -ne "$status" ] || { [ -n "$text" ] && ! grep -qF -- "$text" "$work/err" "$work/out"; }; then
    failed=$((failed + 1))
    printf 'FAIL %s: status %s (expected %s)\n' "$name" "$got" "$status"
    head -c 600 "$work/err"
  else
    passed=$((passed + 1))
  fi
}

# An unprivileged user when we are root, for whom no file is unreadable.
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)

printf '+.' >"$work/one.b"
: >"$work/empty.b"
printf 'secret' >"$work/locked.b"
chmod 000 "$work/locked.b"
# Every byte value, 256 times: balanced brackets around comments, writes 256 zero bytes.
perl -e 'print map { chr } (0 .. 255) for 1 .. 256' >"$work/binary.b"
perl -e 'print "[" x 1000000, "]" x 1000000' >"$work/million.b"
perl -e 'print "+", "[" x 50000, "-", "]" x 50000' >"$work/deep.b"
printf '+[.]' >"$work/endless.b"

# --- Files that cannot be read: every command that reads one ----------------------------------
for cmd in "run" "convert --to c" "remap --to-custom --instructions abcdefgh" "strip"; do
  set -- $cmd
  expect "$1 directory" 2 "Is a directory" "$tw" "$@" "$work"
  expect "$1 missing" 2 "No such file" "$tw" "$@" "$work/missing.b"
  expect "$1 unreadable" 2 "ermission denied" "${as_user[@]}" "$tw" "$@" "$work/locked.b"
  expect "$1 read error" 2 "rror" "$tw" "$@" /proc/self/mem
  expect "$1 binary" 0 "" "$tw" "$@" "$work/binary.b"
done
expect "run binary output" 0 "" test "$("$tw" run "$work/binary.b" 2>/dev/null </dev/null | wc -c)" -eq 256
expect "run empty" 2 "Can't run empty script" "$tw" run "$work/empty.b"
for cmd in "convert --to c" "remap --to-default --instructions abcdefgh" "strip"; do
  expect "${cmd%% *} empty" 0 "" "$tw" $cmd "$work/empty.b"
done

# --- Deep nesting ----------------------------------------------------------------------------
expect "run a million nested loops" 0 "1 moves" "$tw" run "$work/million.b"
expect "strip a million nested loops" 0 "" "$tw" strip "$work/million.b"
expect "remap a million nested loops" 0 "" "$tw" remap --to-custom --instructions abcdefgh "$work/million.b"
for to in c perl pascal delphi; do
  expect "convert --to $to, 50000 levels" 2 "MiB allowed" "$tw" convert --to "$to" "$work/deep.b"
  expect "convert --to $to, a million levels" 2 "MiB allowed" "$tw" convert --to "$to" "$work/million.b"
done

# --- Output that cannot be written -----------------------------------------------------------
expect "run to /dev/full" 1 "cannot write the output" sh -c '"$1" run "$2" >/dev/full' - "$tw" "$work/one.b"
expect "endless run to /dev/full" 1 "cannot write the output" sh -c '"$1" run "$2" >/dev/full' - "$tw" "$work/endless.b"
expect "convert to /dev/full" 1 "cannot write" sh -c '"$1" convert --to c "$2" >/dev/full' - "$tw" "$work/one.b"
expect "remap to /dev/full" 1 "cannot write" sh -c '"$1" remap --to-custom --instructions abcdefgh "$2" >/dev/full' - "$tw" "$work/one.b"
# With SIGPIPE ignored (as some parents leave it), a closed pipe is a write error like any other.
expect "endless run into a closed pipe" 1 "cannot write the output" bash -c 'trap "" PIPE; "$1" run "$2" | head -c1 >/dev/null; exit "${PIPESTATUS[0]}"' - "$tw" "$work/endless.b"

# --- The tape's size at and past its limits --------------------------------------------------
printf '<.' >"$work/wrap.b"
expect "memsize 0" 0 "2 moves" "$tw" run --memsize 0 "$work/wrap.b"
expect "memsize -1" 2 "--memsize takes" "$tw" run --memsize -1 "$work/wrap.b"
expect "memsize past 32 bits" 2 "--memsize takes" "$tw" run --memsize 2147483647 "$work/wrap.b"
expect "memsize far past" 2 "--memsize takes" "$tw" run --memsize 99999999999999999999 "$work/wrap.b"
if [ "$sanitized" != sanitized ]; then
  # Sanitizers reserve terabytes of address space, so the limits below only work without them.
  expect "largest memsize, too little memory" 2 "Not enough memory for a tape of 2147483647 cells." \
    bash -c 'ulimit -v 1000000; exec "$@"' - "$tw" run --memsize 2147483646 "$work/wrap.b"
  perl -e 'print "+-" x 20000000' >"$work/big.b"
  expect "a program too big for the memory" 2 "Not enough memory" \
    bash -c 'ulimit -v 600000; exec "$@"' - "$tw" run "$work/big.b"
  # 200 MiB of Perl: under the refusal's limit, over what the process may have.
  perl -e 'print "+-" x 1500000' >"$work/long.b"
  expect "a translation too big for the memory" 2 "tw convert: not enough memory" \
    bash -c 'ulimit -v 150000; exec "$@"' - "$tw" convert --to perl "$work/long.b"
fi

# --- bfd.com ---------------------------------------------------------------------------------
expect "bfd directory" 1 "ERR: File" "$bfd" "$work"
expect "bfd missing" 1 "ERR: File" "$bfd" "$work/missing.b"
expect "bfd unreadable" 1 "ERR: File" "${as_user[@]}" "$bfd" "$work/locked.b"
expect "bfd read error" 1 "ERR: File" "$bfd" /proc/self/mem
cp "$work/empty.b" "$work/e.b"
expect "bfd empty" 0 "File assembled" "$bfd" "$work/e.b"
expect "bfd binary" 0 "File assembled" "$bfd" "$work/binary.b"
expect "bfd a million nested loops" 1 "ERR: File" "$bfd" "$work/million.b"
printf '[[[' >"$work/open.b"
expect "bfd unmatched" 1 "ERR: Loop" "$bfd" "$work/open.b"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
