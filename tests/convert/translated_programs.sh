#!/usr/bin/env bash
# Translates small programs to C, Perl, Pascal and Delphi, builds and runs them with the
# targets' own tools, and compares what they print with what `tw run` prints.
#
# usage: translated_programs.sh TW PROGRAMS_DIR
#
# Where the targets do not behave like the interpreter, the expectation says so:
# - Perl: every input instruction reads a whole line and keeps its first character (the rest
#   of the line is lost, and the end of input reads as 0); the program ends by printing a
#   line feed of its own.
# - C: getchar() at the end of input stores 255 (EOF in a char), like `tw run --eof 255`.
# - Pascal and Delphi, built by Free Pascal on this platform: Read(C) gives the line feed
#   itself at a line end, as the interpreter does, and Ctrl-Z (26) once the input has ended.
# - The translators end lines with a lone CR. gcc and fpc take that as a line break; Perl
#   does not, so the whole lone-CR Perl text is its first line, a comment, and prints nothing.
#   The CR LF form (what the converted-code window saves) is the one that runs everywhere.
set -u

tw=$1
programs=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
passes=0
missing=()
for tool in gcc perl fpc; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
have() { ! [[ " ${missing[*]-} " == *" $1 "* ]]; }

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect NAME EXPECTED_FILE ACTUAL_FILE
expect() {
  if cmp -s "$2" "$3"; then
    passes=$((passes + 1))
  else
    fail "$1"
    echo "  expected:"; od -c "$2" | head -8 | sed 's/^/    /'
    echo "  actual:"; od -c "$3" | head -8 | sed 's/^/    /'
  fi
}

# build TARGET PROGRAM MEMSIZE OUT [CONVERT_OPTIONS...]: translates and builds; OUT is then a
# command to run (a binary, or a Perl script run by perl).
build() {
  local target=$1 program=$2 memsize=$3 out=$4
  shift 4
  local dir
  dir=$(mktemp -d "$work/build.XXXX")
  local src
  case $target in
    c) src=$dir/prog.c ;;
    perl) src=$dir/prog.pl ;;
    pascal | delphi) src=$dir/prog.pas ;;
  esac
  if ! "$tw" convert --to "$target" --memsize "$memsize" "$@" "$program" >"$src"; then
    fail "tw convert --to $target $program"
    return 1
  fi
  case $target in
    c)
      # The translation declares no functions; C89 rules let getchar/putchar be implicit.
      gcc -std=gnu89 -w -o "$out" "$src" >"$dir/log" 2>&1 ;;
    perl)
      cp "$src" "$out" ;;
    pascal)
      fpc -FE"$dir" -o"$out" "$src" >"$dir/log" 2>&1 ;;
    delphi)
      fpc -Mdelphi -FE"$dir" -o"$out" "$src" >"$dir/log" 2>&1 ;;
  esac
  local rc=$?
  if ((rc != 0)); then
    fail "building the $target translation of $(basename "$program")"
    sed 's/^/    /' "$dir/log"
    return 1
  fi
}

# run TARGET OUT INPUT_FILE RESULT_FILE
run() {
  if [[ $1 == perl ]]; then
    timeout 10 perl "$2" <"$3" >"$4"
  else
    timeout 10 "$2" <"$3" >"$4"
  fi
}

targets=()
have gcc && targets+=(c)
have perl && targets+=(perl)
have fpc && targets+=(pascal delphi)

printf 'Hello\n' >"$work/line.in"
printf 'H\ne\nl\nl\no\n\n' >"$work/perl-line.in"  # one character per line, for Perl
: >"$work/empty.in"

# case NAME MEMSIZE INPUT PERL_INPUT
cases=(
  "hello 32767 empty.in empty.in"
  "echo_line 32767 line.in perl-line.in"
  "wrap 3 empty.in empty.in"
)
for c in "${cases[@]}"; do
  read -r name memsize input perlInput <<<"$c"
  "$tw" run --memsize "$memsize" "$programs/$name.b" <"$work/$input" >"$work/$name.tw" 2>/dev/null
  for target in "${targets[@]}"; do
    exe=$work/$name.$target.exe
    build "$target" "$programs/$name.b" "$memsize" "$exe" --crlf || continue
    if [[ $target == perl ]]; then
      run perl "$exe" "$work/$perlInput" "$work/$name.perl.out"
      { cat "$work/$name.tw"; printf '\n'; } >"$work/$name.perl.expected"
      expect "$name in perl" "$work/$name.perl.expected" "$work/$name.perl.out"
    else
      run "$target" "$exe" "$work/$input" "$work/$name.$target.out"
      expect "$name in $target" "$work/$name.tw" "$work/$name.$target.out"
    fi
  done
done

# Reading past the end of input: each target has its own rule (see the top).
"$tw" run "$programs/eof.b" <"$work/empty.in" >"$work/eof.keep" 2>/dev/null
printf '\001' >"$work/eof.keep.expected"
expect "eof in tw run (the cell keeps its value)" "$work/eof.keep.expected" "$work/eof.keep"
"$tw" run --eof 255 "$programs/eof.b" <"$work/empty.in" >"$work/eof.255" 2>/dev/null
"$tw" run --eof 0 "$programs/eof.b" <"$work/empty.in" >"$work/eof.0" 2>/dev/null
printf '\n' >>"$work/eof.0"
printf '\032' >"$work/eof.ctrlz"
for target in "${targets[@]}"; do
  exe=$work/eof.$target.exe
  build "$target" "$programs/eof.b" 32767 "$exe" --crlf || continue
  run "$target" "$exe" "$work/empty.in" "$work/eof.$target.out"
  case $target in
    c) expect "eof in c (stores 255)" "$work/eof.255" "$work/eof.c.out" ;;
    perl) expect "eof in perl (stores 0)" "$work/eof.0" "$work/eof.perl.out" ;;
    *) expect "eof in $target (stores Ctrl-Z)" "$work/eof.ctrlz" "$work/eof.$target.out" ;;
  esac
done

# The raw translator text with lone CR line breaks.
for target in "${targets[@]}"; do
  exe=$work/hello-cr.$target.exe
  build "$target" "$programs/hello.b" 32767 "$exe" || continue
  run "$target" "$exe" "$work/empty.in" "$work/hello-cr.$target.out"
  if [[ $target == perl ]]; then
    expect "lone-CR hello in perl (all one comment line)" "$work/empty.in" \
      "$work/hello-cr.perl.out"
  else
    expect "lone-CR hello in $target" "$work/hello.tw" "$work/hello-cr.$target.out"
  fi
done

# A program in the user's own characters: remapped, then run and translated in those.
custom='@#$%^&*~'
"$tw" remap --to-custom --instructions "$custom" "$programs/hello.b" >"$work/hello-custom.b"
if tr -cd '+<>.,[]-' <"$work/hello-custom.b" | grep -q .; then
  fail "tw remap --to-custom left standard instruction characters"
fi
"$tw" run --instructions "$custom" "$work/hello-custom.b" </dev/null >"$work/hello-custom.tw" \
  2>/dev/null
expect "remapped hello in tw run" "$work/hello.tw" "$work/hello-custom.tw"
for target in "${targets[@]}"; do
  [[ $target == perl ]] && continue
  exe=$work/hello-custom.$target.exe
  build "$target" "$work/hello-custom.b" 32767 "$exe" --crlf --instructions "$custom" || continue
  run "$target" "$exe" "$work/empty.in" "$work/hello-custom.$target.out"
  expect "remapped hello in $target" "$work/hello.tw" "$work/hello-custom.$target.out"
done

# Bad usage and unreadable files end with status 2 and a message.
for args in "--to cobol $programs/hello.b" "$programs/hello.b" "--to c $work/no-such-file" \
  "--to c --memsize -1 $programs/hello.b" "--to c --instructions abc $programs/hello.b"; do
  # shellcheck disable=SC2086
  "$tw" convert $args >/dev/null 2>"$work/err"
  rc=$?
  if ((rc == 2)) && [[ -s $work/err ]]; then passes=$((passes + 1)); else fail "tw convert $args: status $rc"; fi
done
for args in "--to-custom $programs/hello.b" "--instructions abcdefgh $programs/hello.b" \
  "--to-custom --to-default --instructions abcdefgh $programs/hello.b" \
  "--to-default --instructions abcdefgh $work/no-such-file"; do
  # shellcheck disable=SC2086
  "$tw" remap $args >/dev/null 2>"$work/err"
  rc=$?
  if ((rc == 2)) && [[ -s $work/err ]]; then passes=$((passes + 1)); else fail "tw remap $args: status $rc"; fi
done

echo "$passes passed, $failures failed"
((failures == 0)) || exit 1
if ((${#missing[@]})); then
  echo "SKIPPED: ${missing[*]} not installed (setup.sh installs gcc, perl and fp-compiler)"
  exit 77
fi
exit 0
