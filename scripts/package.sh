#!/usr/bin/env bash
# Builds the Debian package build/package/kestrelon_VERSION_ARCH.deb.
# With --check (what CI runs) it then tries it as the distributions do: the
# keyring libraries among its dependencies, lintian (no errors), an install
# with apt-get, the installed program's --version, desktop-file-validate and
# appstreamcli validate on the installed files, then a purge that must leave
# nothing of it under /usr.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
check=false
[ "${1:-}" = --check ] && check=true
build="$here/build/package"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}" CCACHE_NOHASHDIR=true CCACHE_BASEDIR="$here"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
fail() { echo "package: FAILED: $*" >&2; exit 1; }

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKESTRELON_TESTS=OFF -DKESTRELON_BENCH=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-2}"
rm -f "$build"/kestrelon_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/kestrelon_*.deb)"
echo "package: built $deb"
$check || exit 0

depends="$(dpkg-deb -f "$deb" Depends)"
for library in libqt6keychain1 libsecret-1-0; do
  grep -q "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
done

lintian --no-tag-display-limit "$deb" >"$build/lintian.txt" || true
cat "$build/lintian.txt"
! grep -q '^E:' "$build/lintian.txt" || fail "lintian reports errors"

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get install -y -qq "$deb"
files="$(dpkg -L kestrelon | grep '^/usr/' || true)"
for program in kestrelon kestrelond; do
  "/usr/bin/$program" --version | grep -qx "$program [0-9.]*" || fail "the installed $program --version"
done
desktop-file-validate /usr/share/applications/example.kestrelon.Kestrelon.desktop
appstreamcli validate --no-net /usr/share/metainfo/example.kestrelon.Kestrelon.metainfo.xml
man -w kestrelon >/dev/null && man -w 8 kestrelond >/dev/null || fail "no manual page"
echo "package: installed, validated"

"${sudo_cmd[@]}" apt-get purge -y -qq kestrelon
left=""
for f in $files; do [ -e "$f" ] && [ ! -d "$f" ] && left+=" $f"; done
[ -z "$left" ] || fail "left under /usr after the purge:$left"
echo "package: purged, nothing left under /usr"
