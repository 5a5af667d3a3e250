#!/usr/bin/env bash
# The real program in a StatusNotifierItem tray: Xvfb with xfce4-panel's
# systray plugin on a private session bus (run by dbus-run-session). Such
# hosts report a single activation and never a double-click: a left click on
# the icon opens the Details window.
set -euo pipefail
bin="$(realpath "$1")"
artifacts="${E2E_ARTIFACTS:-$(dirname "$bin")/../e2e-artifacts}"
mkdir -p "$artifacts"
e2e_name="status notifier e2e"
source "$(dirname "$0")/desktop.sh"
start_desktop xfce4-panel
ok() { echo "status notifier e2e: ok: $*"; }

item_registered() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems | grep -q 'string "'
}
registered_item() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems | grep -o 'string "[^"]*"' | head -n 1 | cut -d'"' -f2
}
details_window() { xdotool search --onlyvisible --name '^Kestrelon - Details$' | head -n 1; }
panel_shot() { import -window root -crop 1024x40+0+0 "$1" 2>/dev/null; }

panel_shot "$root/before.png"
mkdir -p "$root/run"
(cd "$root/run" && exec "$bin" >"$root/run.out" 2>&1) &
kpid=$!
pids+=($kpid)
wait_for 20 item_registered || fail "no status notifier item: $(cat "$root/run.out")"
ok "the icon is a status notifier item"
first_item="$(registered_item)"

# The icon is where the panel's picture changed.
icon_at() {
  panel_shot "$root/after.png"
  convert "$root/before.png" "$root/after.png" -compose difference -composite -threshold 5% \
    -trim -format '%X %Y %w %h' info: 2>/dev/null | tr -d '+'
}
geometry=""
for _ in $(seq 1 50); do
  geometry="$(icon_at)"
  set -- $geometry
  [ "${3:-0}" -ge 8 ] && [ "${3:-0}" -le 64 ] && break
  sleep 0.2
done
set -- $geometry
[ "${3:-0}" -ge 8 ] || fail "the icon did not show in the panel (${geometry:-nothing changed})"
x=$(($1 + $3 / 2)) y=$(($2 + $4 / 2))
ok "icon shown at $x,$y"

xdotool mousemove "$x" "$y" click 1
wait_for 10 details_window || fail "a left click did not open the Details window"
import -window "$(details_window)" "$artifacts/details-sni.png" 2>/dev/null || true
ok "a left click opens the Details window"

xdotool mousemove "$x" "$y" click 1
sleep 1
[ "$(xdotool search --onlyvisible --name '^Kestrelon - Details$' | wc -l)" -eq 1 ] ||
  fail "a second click opened a second Details window"
ok "a second click while it is open opens no other"

kill -TERM "$kpid"
wait_for 20 sh -c "! kill -0 $kpid" || fail "SIGTERM did not end the program"
ok "SIGTERM ends it"

# The panel's Activate is answered at once, while the Details window it opens
# stays open (the window's own loop once held the answer back: NoReply).
mkdir -p "$root/run2"
(cd "$root/run2" && exec "$bin" >"$root/run2.out" 2>&1) &
kpid=$!
pids+=($kpid)
new_item() { [ -n "$(registered_item)" ] && [ "$(registered_item)" != "$first_item" ]; }
wait_for 20 new_item || fail "no status notifier item on the second run: $(cat "$root/run2.out")"
item="$(registered_item)"
service="${item%%/*}" path="/${item#*/}"
[ "$service" != "$item" ] || path=/StatusNotifierItem
dbus-send --session --print-reply --reply-timeout=5000 --dest="$service" "$path" \
  org.kde.StatusNotifierItem.Activate int32:10 int32:10 >"$root/activate.out" 2>&1 ||
  fail "Activate was not answered within 5 s: $(cat "$root/activate.out")"
wait_for 10 details_window || fail "Activate did not open the Details window"
ok "Activate is answered at once and opens the Details window"
kill -TERM "$kpid"
wait_for 20 sh -c "! kill -0 $kpid" || fail "SIGTERM did not end the program with Details open"
