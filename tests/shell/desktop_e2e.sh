#!/usr/bin/env bash
# The installed program on a real (virtual) desktop: Xvfb with an XEmbed tray
# (trayer). Installs the build into a scratch prefix, starts Kestrelon the way
# its menu entry does, and checks the About box from the tray menu (opened,
# closed by its OK), the help from F1 in the Details window, and that the
# event log lands in the user's data folder. Screenshots of the About box and
# of the Details window with a few hosts are left in the artifacts folder.
set -euo pipefail
build="$(realpath "$1")"
artifacts="${E2E_ARTIFACTS:-$build/e2e-artifacts}"
mkdir -p "$artifacts"
e2e_name="desktop e2e"
source "$(dirname "$0")/../e2e/desktop.sh"
ok() { echo "desktop e2e: ok: $*"; }

prefix="$root/prefix"
cmake --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1 || fail "install: $(cat "$root/install.log")"

start_desktop
mkdir -p "$HOME/.config/Quenmarsh"
export XDG_DATA_HOME="$root/home/data"
# Three loopback hosts, so the Details window has something to show.
{
  echo "[Options]"
  echo "Host%20Number=3"
  n=1
  for host in "127.0.0.1 Loopback" "localhost This machine" "127.0.0.2 Second loopback"; do
    echo "Host%20$n%20Name=${host%% *}"
    echo "Host%20$n%20Description=${host#* }"
    echo "Host%20$n%20Interval=1"
    echo "Host%20$n%20Timeout=1"
    echo "Host%20$n%20Packet%20Size=32"
    echo "Host%20$n%20Retries=0"
    n=$((n + 1))
  done
} >"$XDG_CONFIG_HOME/Quenmarsh/Kestrelon.conf"

# Start it with the menu entry's own command line.
entry="$prefix/share/applications/example.kestrelon.Kestrelon.desktop"
exec_line="$(sed -n 's/^Exec=//p' "$entry")"
sh -c "exec $exec_line" >"$root/kestrelon.out" 2>&1 &
kpid=$!
pids+=($kpid)
window_named() { xdotool search --onlyvisible --name "^$1\$" | head -n 1; }
wait_for 20 tray_icon || fail "no tray icon: $(cat "$root/kestrelon.out")"
data="$XDG_DATA_HOME/Kestrelon"
[ -f "$data/Kestrelon.dat" ] || fail "the event log is not in $data"
ok "the menu entry starts Kestrelon in $data"
wait_for 10 test -s "$data/history.sqlite" || fail "no history file in $data"
ok "the history of the checks is kept in $data/history.sqlite"

icon="$(tray_icon)"
eval "$(xdotool getwindowgeometry --shell "$icon")"
at_icon() { xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)); }

# About from the tray menu; its OK link (reached with Tab, taken with Return) closes it.
at_icon; xdotool click 3
sleep 0.5
xdotool key h
sleep 0.5
xdotool key a
wait_for 10 window_named "About Kestrelon" || fail "the About box did not open"
about="$(window_named "About Kestrelon")"
sleep 0.5
import -window "$about" "$artifacts/about.png" 2>/dev/null || true
xdotool windowfocus --sync "$about" key Tab Return
wait_for 10 sh -c "! xdotool search --onlyvisible --name '^About Kestrelon\$'" ||
  fail "OK did not close the About box"
ok "About opens from the tray menu and its OK closes it"

# The Details window with its hosts, then F1 for the help.
at_icon; xdotool click --repeat 2 --delay 80 1
wait_for 10 window_named "Kestrelon - Details" || fail "the Details window did not open"
details="$(window_named "Kestrelon - Details")"
sleep 3
import -window "$details" "$artifacts/details.png" 2>/dev/null || true
ok "Details window screenshot in $artifacts/details.png"
xdotool windowfocus --sync "$details" key F1
wait_for 10 window_named "Kestrelon Help - Contents" || fail "F1 did not open the help"
ok "F1 in the Details window opens the help at its contents"

kill -TERM "$kpid"
wait_for 20 sh -c "! kill -0 $kpid" || fail "Kestrelon did not end"
ls "$data"/*.log >/dev/null 2>&1 || fail "no archived log in $data"
ok "the log is archived in the data folder"
