#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks what a Linux
# desktop needs: the program and its launcher, a menu entry that
# desktop-file-validate accepts and that runs the installed launcher, the same
# entry to enable at login, the icon in the hicolor theme, the software-centre
# metadata and the help. Then runs the launcher against a
# stand-in program to see it start in the user's data folder.
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
fail() { echo "install: FAILED: $*" >&2; exit 1; }

prefix="$root/prefix with space"
cmake --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$root/install.log")"

[ -x "$prefix/bin/kestrelon" ] || fail "no program in bin"
[ -x "$prefix/bin/kestrelon-launch" ] || fail "no launcher in bin"
# The programs in bin become the full ones in libexec, found from where they are.
for program in kestrelon kestrelond; do
  [ -x "$prefix/libexec/kestrelon/$program" ] || fail "no full $program in libexec"
  "$prefix/bin/$program" --version | grep -q "^$program [0-9]" ||
    fail "the installed $program does not become its full program"
done
id=example.kestrelon.Kestrelon
entry="$prefix/share/applications/$id.desktop"
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qx "Exec=\"$prefix/bin/kestrelon-launch\"" "$entry" || fail "Exec is not the launcher: $(grep Exec "$entry")"
grep -qx "Icon=$id" "$entry" || fail "the entry names another icon"
[ -s "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no hicolor icon"
cmp -s "$entry" "$prefix/share/kestrelon/autostart/$id.desktop" || fail "no autostart entry to enable"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli validate refused the metainfo"
[ -s "$prefix/share/man/man1/kestrelon.1.gz" ] || fail "no manual page"
help="$(find "$prefix/share/doc" -name Kestrelon.htm)"
[ -n "$help" ] || fail "no help in share/doc"
# Pages, style sheet and pictures the installed pages refer to (web addresses aside).
for page in "$(dirname "$help")"/*.htm; do
  for target in $(grep -oE '(href|src)="[^"]*"' "$page" | sed -E 's/^[a-z]+="//; s/"$//; s/#.*//' |
                  grep -v ':' | sort -u); do
    [ -e "$(dirname "$help")/$target" ] ||
      fail "$(basename "$page") refers to $target, which is not installed"
  done
done
grep -q "$(basename "$help")" "$prefix/install_manifest.txt" 2>/dev/null ||
  grep -q 'Kestrelon.htm' "$build/install_manifest.txt" || fail "help missing from the manifest"
grep -q "applications/$id.desktop" "$build/install_manifest.txt" ||
  fail "desktop entry missing from the manifest"

# The launcher makes the data folder and starts the program there.
mkdir -p "$root/bin" "$root/data"
cp "$prefix/bin/kestrelon-launch" "$root/bin/"
printf '#!/bin/sh\npwd\necho "$@"\n' >"$root/bin/kestrelon"
chmod +x "$root/bin/kestrelon"
out="$(XDG_DATA_HOME="$root/data" "$root/bin/kestrelon-launch" one two)"
[ "$out" = "$root/data/Kestrelon
one two" ] || fail "launcher ran: $out"
out="$(env -u XDG_DATA_HOME HOME="$root/home" "$root/bin/kestrelon-launch")"
[ "$(echo "$out" | head -n 1)" = "$root/home/.local/share/Kestrelon" ] || fail "launcher without XDG_DATA_HOME: $out"

echo "install: ok"
