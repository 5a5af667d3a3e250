#!/usr/bin/env bash
# The real program as a screen reader meets it: Xvfb with a tray, the AT-SPI
# bus on a private session bus (run by dbus-run-session), Qt's bridge always
# on. The Details window and the Add dialog are opened from the keyboard and
# walked through AT-SPI; no control that takes focus may lack a name.
set -euo pipefail
bin="$(realpath "$1")"
e2e_name="accessibility e2e"
source "$(dirname "$0")/desktop.sh"
start_desktop
ok() { echo "accessibility e2e: ok: $*"; }

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$root/atspi.log" 2>&1 &
pids+=($!)
atspi_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress; }
wait_for 20 atspi_bus || fail "no AT-SPI bus: $(cat "$root/atspi.log")"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0

mkdir -p "$root/run"
(cd "$root/run" && exec "$bin" >"$root/run.out" 2>&1) &
pids+=($!)
details_window() { xdotool search --onlyvisible --name '^Kestrelon - Details$' | head -n 1; }
add_dialog() { xdotool search --onlyvisible --name '^Add$' | head -n 1; }
# A second start opens the running one's Details window.
wait_for 20 test -S "$XDG_RUNTIME_DIR/kestrelon/control" || fail "no control socket: $(cat "$root/run.out")"
"$bin" >>"$root/run.out" 2>&1
wait_for 20 details_window || fail "no Details window: $(cat "$root/run.out")"

walk() { /usr/bin/python3 "$(dirname "$0")/atspi_walk.py" "$@"; }
wait_for 20 walk "Kestrelon - Details" || true
walk "Kestrelon - Details" >"$root/details.txt" 2>"$root/details.log" || fail "unnamed in the Details window:
$(cat "$root/details.txt" "$root/details.log")"
ok "every focusable control of the Details window has a name ($(cat "$root/details.log"))"

# No window manager: focus the window by hand, then press the key.
xdotool windowfocus --sync "$(details_window)"
xdotool key --clearmodifiers alt+a
wait_for 10 add_dialog || fail "Alt+A did not open Add"
wait_for 20 walk "Add" || true
walk "Add" >"$root/add.txt" 2>"$root/add.log" || fail "unnamed in the Add dialog:
$(cat "$root/add.txt" "$root/add.log")"
ok "every focusable control of the Add dialog has a name ($(cat "$root/add.log"))"
