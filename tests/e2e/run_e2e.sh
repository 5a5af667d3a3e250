#!/usr/bin/env bash
# The real program on a real (virtual) desktop: Xvfb with an XEmbed tray
# (trayer). It checks the tray icon and its menu, Exit and SIGTERM closing
# and archiving the log, that a double-click, not a single click, opens the
# Details window, that starting
# it again opens the running one's Details window and --quit ends it, and
# that SIGTERM while it waits for a tray archives the log too.
set -euo pipefail
bin="$(realpath "$1")"
daemon="$(realpath "$2")"
artifacts="${E2E_ARTIFACTS:-$(dirname "$bin")/../e2e-artifacts}"
mkdir -p "$artifacts"
e2e_name="e2e"
source "$(dirname "$0")/desktop.sh"
start_desktop

start() {  # start DIR: runs Kestrelon in DIR, sets $kpid
  mkdir -p "$1"
  (cd "$1" && exec "$bin" >"$1.out" 2>&1) &
  kpid=$!
  pids+=($kpid)
}
visible_windows() { xdotool search --onlyvisible --class kestrelon | wc -l; }
# Functions, so that wait_for counts the windows again on every try.
windows_at_least() { [ "$(visible_windows)" -ge "$1" ]; }
windows_at_most() { [ "$(visible_windows)" -le "$1" ]; }
archive_of() { find "$1" -maxdepth 1 -name '*.log' | head -n 1; }
check_archive() {  # check_archive DIR
  local log; log="$(archive_of "$1")"
  [ -n "$log" ] || fail "no archived log in $1: $(ls "$1")"
  [ ! -e "$1/Kestrelon.dat" ] || fail "Kestrelon.dat was not archived"
  grep -q '^Kestrelon started at ' "$log" || fail "start banner missing"
  grep -q '^Kestrelon terminated at ' "$log" || fail "terminate banner missing"
}
passed=0
ok() { echo "e2e: ok: $*"; passed=$((passed + 1)); }

# 1. The icon docks in the tray; a right click opens its menu.
start "$root/run1"
wait_for 20 tray_icon || fail "no tray icon: $(cat "$root/run1.out")"
icon="$(tray_icon)"
eval "$(xdotool getwindowgeometry --shell "$icon")"
ok "tray icon at $X,$Y (${WIDTH}x$HEIGHT)"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
wait_for 10 windows_at_least 2 || fail "no menu after a right click"
sleep 0.5
import -window root "$artifacts/tray-menu.png" 2>/dev/null || true
ok "right click opens the menu"
# A key pressed before the menu has grabbed the keyboard is lost: press again.
xdotool key h
wait_for 3 windows_at_least 3 || { xdotool key h; wait_for 10 windows_at_least 3; } ||
  fail "the Help submenu did not open"
xdotool key Escape
ok "the Help submenu opens by its mnemonic"

# 2. The daemon does not run beside it, and says which copy holds the lock.
daemon_rc=0
(cd "$root/run1" && timeout 20 "$daemon" >"$root/daemon.out" 2>&1) || daemon_rc=$?
[ "$daemon_rc" -eq 1 ] || fail "kestrelond beside the tray program ended with $daemon_rc"
grep -q "kestrelon, process $kpid" "$root/daemon.out" || fail "no holder named: $(cat "$root/daemon.out")"
ok "kestrelond names the running tray program"

# 3. A host added from the command line is checked at once, without a restart;
# the commands for scripts reach the tray program.
(cd "$root/run1" && "$bin" --add 127.0.0.1 --description e2e) || fail "--add failed"
wait_for 30 grep -q "Host: 127.0.0.1 Port: N/A Protocol: N/A Description: e2e Status: Host is alive" \
  "$root/run1/Kestrelon.dat" || fail "the added host was not checked: $(cat "$root/run1/Kestrelon.dat")"
ok "the running program picks up --add"
# Scripts ask the tray program as they ask kestrelond, through its control socket.
status="$(cd "$root/run1" && "$daemon" --status)" || fail "--status: $status"
grep -q "^1	127.0.0.1	N/A	N/A	Host is alive	" <<<"$status" || fail "--status printed: $status"
(cd "$root/run1" && "$bin" --pause 127.0.0.1 15m >/dev/null) || fail "--pause failed"
grep -q "	until [0-9-]* [0-9:]*\$" <<<"$(cd "$root/run1" && "$bin" --status)" || fail "the pause is not shown"
ok "the tray program answers --status and --pause"
(cd "$root/run1" && "$bin" --remove 127.0.0.1) || fail "--remove failed"
# SIGHUP reads the host list again, as it does in kestrelond, and ends nothing:
# a host written into the store by hand is checked.
python3 - "$XDG_CONFIG_HOME/Quenmarsh/Kestrelon.conf" <<'PY'
import configparser, sys
store = configparser.ConfigParser(interpolation=None)
store.optionxform = str
store.read(sys.argv[1])
store["Options"]["Host%20Number"] = "1"
store["Options"]["Host%201%20Name"] = "127.0.0.1"
store["Options"]["Host%201%20Description"] = "hangup"
with open(sys.argv[1], "w") as out:
    store.write(out, space_around_delimiters=False)
PY
kill -HUP "$kpid"
wait_for 30 grep -q "Description: hangup Status: Host is alive" "$root/run1/Kestrelon.dat" ||
  fail "SIGHUP did not read the host list again: $(cat "$root/run1.out")"
kill -0 "$kpid" 2>/dev/null || fail "SIGHUP ended the program"
ok "SIGHUP reads the host list again"

# 4. Exit from the menu ends the program and archives the log.
wait_for 10 windows_at_most 2 || true
xdotool key Escape
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
wait_for 10 windows_at_least 2 || fail "no menu for Exit"
xdotool key e
wait_for 20 sh -c "! kill -0 $kpid" || fail "Exit did not end the program"
check_archive "$root/run1"
ok "Exit writes both banners and archives the log"

# 5. SIGTERM ends it the same way.
start "$root/run2"
wait_for 20 tray_icon || fail "no tray icon on the second run"
kill -TERM "$kpid"
wait_for 20 sh -c "! kill -0 $kpid" || fail "SIGTERM did not end the program"
check_archive "$root/run2"
ok "SIGTERM writes both banners and archives the log"

# 6. On this XEmbed tray a single left click does nothing and a double-click
# opens the Details window.
details_windows() { xdotool search --onlyvisible --name '^Kestrelon - Details$' | wc -l; }
details_open() { [ "$(details_windows)" -eq 1 ]; }
start "$root/run3"
wait_for 20 tray_icon || fail "no tray icon on the third run"
eval "$(xdotool getwindowgeometry --shell "$(tray_icon)")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
sleep 1.5
[ "$(details_windows)" -eq 0 ] || fail "a single click opened the Details window"
ok "a single left click does nothing"
xdotool click --repeat 2 --delay 80 1
wait_for 10 details_open || fail "a double-click did not open the Details window"
ok "a double-click opens the Details window"
kill -TERM "$kpid"
wait_for 20 sh -c "! kill -0 $kpid" || fail "SIGTERM did not end the program with Details open"

# 7. Started again while it runs, Kestrelon opens the running one's Details
# window, and raises it when it is open; --quit ends it as Exit does.
start "$root/run5"
wait_for 20 tray_icon || fail "no tray icon on the fifth run"
(cd "$root/run5" && timeout 20 "$bin" >"$root/again.out" 2>&1) || fail "a second start failed: $(cat "$root/again.out")"
wait_for 10 details_open || fail "a second start did not open the Details window: $(cat "$root/again.out")"
(cd "$root/run5" && timeout 20 "$bin" >>"$root/again.out" 2>&1) || fail "a third start failed"
sleep 1
[ "$(details_windows)" -eq 1 ] || fail "a third start opened another Details window"
ok "starting it again opens the running one's Details window, once"
quit_out="$(cd "$root/run5" && timeout 40 "$bin" --quit 2>&1)" || fail "--quit: $quit_out"
[ "$quit_out" = "Kestrelon ended." ] || fail "--quit printed: $quit_out"
# Ended, at most not yet collected by this shell.
wait_for 5 sh -c "! kill -0 $kpid" || fail "--quit returned before the program ended"
check_archive "$root/run5"
quit_rc=0
(cd "$root/run5" && "$bin" --quit >/dev/null 2>&1) || quit_rc=$?
[ "$quit_rc" -eq 3 ] || fail "--quit with none running ended with $quit_rc"
ok "--quit ends it as Exit does, the Details window open"

# 8. Without a tray it waits for one (10 s here); SIGTERM meanwhile ends it
# as Exit does, at once and without the box about the missing tray.
kill "$trayer_pid"
wait_for 10 sh -c "! xdotool search --class trayer" || fail "trayer did not end"
start "$root/run4"
wait_for 10 grep -q '^Kestrelon started at ' "$root/run4/Kestrelon.dat" ||
  fail "no start banner while waiting for a tray: $(cat "$root/run4.out")"
kill -TERM "$kpid"
wait_for 5 sh -c "! kill -0 $kpid" || fail "SIGTERM did not end the program waiting for a tray"
check_archive "$root/run4"
ok "SIGTERM while waiting for a tray archives the log"

echo "e2e: $passed passed, 0 failed"
