#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the tree, then runs the installed
# programs; builds the Debian package with CPack and checks its control data and contents.
set -u
build=$1
corpus=$2/bench/programs
version=$3
work=$(mktemp -d)
chmod 755 "$work"
# Installing rewrites the build's install_manifest.txt, which a user's uninstall relies on.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp -p "$manifest" "$work/manifest.kept"
restore() {
  if [ -f "$work/manifest.kept" ]; then cp -p "$work/manifest.kept" "$manifest"; else rm -f "$manifest"; fi
  chmod -R u+w "$work"
  rm -rf "$work"
}
trap restore EXIT
passed=0
failed=0

ok() {  # name, command...
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else
    failed=$((failed + 1))
    echo "FAIL $name"
  fi
}
check() {  # name, expected, actual
  if [ "$2" == "$3" ]; then passed=$((passed + 1)); else
    failed=$((failed + 1))
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}
contains() {  # name, haystack, needle...
  local name=$1 text=$2
  shift 2
  for needle; do
    if grep -qF -- "$needle" <<<"$text"; then passed=$((passed + 1)); else
      failed=$((failed + 1))
      printf 'FAIL %s: no %q in\n%s\n' "$name" "$needle" "$text"
    fi
  done
}

# --- The tree -------------------------------------------------------------------------------
root=$work/root
usr=$root/usr
if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL cmake --install"
  exit 1
fi
programs=$usr/lib/tapewright
for p in tapewright tw bfd.com; do
  ok "$p is an executable file in lib/tapewright" test -f "$programs/$p" -a -x "$programs/$p"
done
for p in tapewright tw; do
  ok "bin/$p is a link" test -L "$usr/bin/$p"
  check "bin/$p points to its program" "$programs/$p" "$(readlink -f "$usr/bin/$p")"
done
check "bin holds only the two links" "tapewright tw" "$(ls "$usr/bin" | xargs)"

desktop=$usr/share/applications/tapewright.desktop
ok "desktop entry valid" desktop-file-validate "$desktop"
contains "desktop entry" "$(cat "$desktop")" "Exec=tapewright %f" "Categories=Development;IDE;" \
  "MimeType=text/x-brainfuck;" "Icon=tapewright"
ok "metainfo valid" appstreamcli validate --no-net --pedantic \
  "$usr/share/metainfo/org.example.tapewright.metainfo.xml"
contains "metainfo release" "$(cat "$usr/share/metainfo/org.example.tapewright.metainfo.xml")" \
  "<release version=\"$version\"" "<launchable type=\"desktop-id\">tapewright.desktop</launchable>"

# The MIME package must compile into a database that maps both extensions.
cp -r "$usr/share/mime" "$work/mime"
ok "MIME package compiles" update-mime-database "$work/mime" 2>/dev/null
contains "MIME globs" "$(cat "$work/mime/globs2")" "text/x-brainfuck:*.b" "text/x-brainfuck:*.bf"

for size in 16 22 24 32 48 64 128 256; do
  icon=$usr/share/icons/hicolor/${size}x$size/apps/tapewright.png
  contains "icon $size" "$(file -b "$icon" 2>&1)" "PNG image data, $size x $size"
done

# A manual page names every command and option that its program's own help lists, so the two
# cannot drift apart.
help_words() {  # program; prints its commands and --options, one a line
  local program=$1 help commands
  if [ "$(basename "$program")" = tw ]; then
    help=$("$program" --help)
    commands=$(awk '/^tw [a-z]/ { print $2 }' <<<"$help")
    echo "$commands"
    for command in $commands; do help+=$'\n'$("$program" "$command" --help); done
  else
    help=$(QT_QPA_PLATFORM=offscreen "$program" --help)
  fi
  grep -oE -- '--[a-z][a-z-]*' <<<"$help"
}
for page in tw tapewright; do
  text=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>"$work/man.err")
  contains "man $page" "$text" "NAME" "$page"
  check "man $page renders without warnings" "" "$(cat "$work/man.err")"
  words=$(help_words "$usr/bin/$page" | sort -u)
  ok "$page --help lists options" test -n "$words"
  for word in $words; do
    ok "man $page names $word from $page --help" grep -qE -- "(^|[^a-z-])$word([^a-z-]|$)" <<<"$text"
  done
done

# Bash completion, read from the installed tw's help texts.
complete_tw() {  # words of the command line; prints the candidates for the last one
  PATH=$usr/bin:$PATH bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _tw tw "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | xargs' _ "$usr/share/bash-completion/completions/tw" "$@"
}
check "completion of commands" "random remap run" "$(complete_tw tw r)"
check "completion of values" "c delphi pascal perl" "$(complete_tw tw convert --to '')"
contains "completion of options" "$(complete_tw tw run --)" --eof --memsize --fatal-ptr-low
check "completion of a free value" "" "$(complete_tw tw run --memsize '')"

# --- The installed programs -----------------------------------------------------------------
"$usr/bin/tw" run "$corpus/rot13.b" <"$corpus/rot13.in" >"$work/rot13.out" 2>/dev/null
check "installed tw run status" 0 $?
ok "installed tw run output" cmp -s "$work/rot13.out" "$corpus/rot13.out"
contains "installed tw --version" "$("$usr/bin/tw" --version)" "tw (Tapewright) $version"

# A folder the user can write keeps the settings beside the program.
contains "portable settings" "$("$usr/bin/tapewright" --version)" "tapewright $version" \
  "settings: $programs/config.ini (beside the program)"

# Installed for everyone: the program's folder is read-only to the user, who gets the
# settings in XDG_CONFIG_HOME. Root writes anywhere, so root runs it as nobody.
as_user=()
user=$(id -u)
if [ "$user" -eq 0 ]; then
  user=65534
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
chmod -R a-w "$programs"
mkdir "$work/home" "$work/config"
prog=$work/prog.b
printf '%s\r\n' '++++++++[>++++++++<-]>+.' >"$prog"
chown "$user" "$work/home" "$work/config" "$prog"
run_as_user() {
  "${as_user[@]}" env HOME="$work/home" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$@"
}
settings=$work/config/tapewright/config.ini
contains "per-user settings (tapewright)" "$(run_as_user "$usr/bin/tapewright" --version)" \
  "settings: $settings (per user)"
contains "per-user settings (tw)" "$(run_as_user "$usr/bin/tw" --version)" \
  "settings: $settings (per user)"

# The file named on the command line is read (its access time moves), then a TERM closes the
# window as its close button would, which writes the settings.
touch -a -d '2000-01-01' "$prog"
before=$(stat -c %X "$prog")
# Started directly, not through the function, so that $! is the program itself.
"${as_user[@]}" env HOME="$work/home" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
  "$usr/bin/tapewright" "$prog" >"$work/gui.out" 2>&1 &
gui=$!
for _ in $(seq 1 600); do
  [ "$(stat -c %X "$prog")" != "$before" ] && break
  kill -0 "$gui" 2>/dev/null || break
  sleep 0.1
done
check "tapewright read the file from its command line" "read" \
  "$([ "$(stat -c %X "$prog")" != "$before" ] && echo read || echo "not read (noatime mount?)")"
sleep 0.5
kill -TERM "$gui" 2>/dev/null
wait "$gui"
check "tapewright closes on TERM" 0 $?
ok "settings saved per user" test -f "$settings"
check "all settings keys written" 19 "$(grep -c '=' "$settings" 2>/dev/null)"
check "nothing written beside the program" "bfd.com tapewright tw" "$(ls "$programs" | xargs)"

# --- The Debian package ---------------------------------------------------------------------
chmod -R u+w "$programs"
if ! cpack -G DEB -B "$work/deb" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL cpack"
  exit 1
fi
deb=$(ls "$work"/deb/tapewright_"$version"_*.deb 2>/dev/null | head -n 1)
ok "package file named tapewright_${version}_ARCH.deb" test -n "$deb"
info=$(dpkg-deb --info "$deb" 2>&1)
contains "package control" "$info" "Package: tapewright" "Version: $version" "Section: devel" \
  "Recommends: dosbox, fonts-liberation, fonts-freefont-ttf"
depends=$(grep '^ Depends:' <<<"$info")
contains "package dependencies from shlibdeps" "$depends" "libc6" "libqt6widgets6" "libqt6core6"
contents=$(dpkg-deb --contents "$deb" 2>&1)
contains "package contents" "$contents" \
  "./usr/bin/tapewright -> ../lib/tapewright/tapewright" "./usr/bin/tw -> ../lib/tapewright/tw" \
  "./usr/lib/tapewright/tapewright" "./usr/lib/tapewright/tw" "./usr/lib/tapewright/bfd.com" \
  "./usr/share/applications/tapewright.desktop" "./usr/share/mime/packages/tapewright.xml" \
  "./usr/share/metainfo/org.example.tapewright.metainfo.xml" \
  "./usr/share/icons/hicolor/256x256/apps/tapewright.png" \
  "./usr/share/icons/hicolor/16x16/apps/tapewright.png" \
  "./usr/share/man/man1/tw.1.gz" "./usr/share/man/man1/tapewright.1.gz" \
  "./usr/share/bash-completion/completions/tw"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
