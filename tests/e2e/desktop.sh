# Sourced by the end-to-end scripts: a virtual desktop with a tray for the
# real program. Set e2e_name before sourcing; it sets root (a scratch folder
# removed at exit), pids (ended at exit), DISPLAY and a private HOME, and
# trayer_pid when the tray is trayer's.
root="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${E2E_KEEP:-}" ] && echo "kept $root" || rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "$e2e_name: FAILED: $*" >&2; exit 1; }

wait_for() {  # wait_for SECONDS COMMAND...: until COMMAND succeeds
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# start_desktop [TRAY]: Xvfb on a display of its own choosing with a tray:
# trayer's XEmbed tray (the default), or "xfce4-panel", whose systray plugin
# hosts icons through StatusNotifierItem; that one needs the script to run on
# a private session bus (dbus-run-session). Xvfb takes the first free display
# itself and names it once it accepts connections (-displayfd), so scripts
# and xvfb-run side by side never pick the same one; it never resets when its
# last client goes (-noreset), so no one finds it restarting.
start_desktop() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$root/display" >"$root/xvfb.log" 2>&1 &
  pids+=($!)
  wait_for 20 grep -qx '[0-9][0-9]*' "$root/display" || fail "Xvfb did not start: $(cat "$root/xvfb.log")"
  export DISPLAY=":$(cat "$root/display")"
  wait_for 20 xdpyinfo || fail "Xvfb does not answer on $DISPLAY"

  mkdir -p "$root/home/.config" "$root/runtime"
  chmod 700 "$root/runtime"
  export HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" XDG_CONFIG_HOME="$root/home/.config"
  export KESTRELON_TRAY_WAIT_MS=10000
  unset QT_QPA_PLATFORM
  if [ "${1:-trayer}" = xfce4-panel ]; then start_xfce_panel; else start_trayer; fi
}

start_trayer() {
  local attempt
  for attempt in 1 2 3; do
    trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
      --expand false --transparent false >>"$root/trayer.log" 2>&1 &
    trayer_pid=$!
    pids+=($!)
    wait_for 10 xdotool search --class trayer && return
  done
  fail "the tray did not start: $(cat "$root/trayer.log")"
}

status_notifier_host() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:IsStatusNotifierHostRegistered | grep -q 'boolean true'
}

# One panel along the top holding only the systray plugin.
start_xfce_panel() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "xfce4-panel needs a session bus (dbus-run-session)"
  # Services the bus starts (xfconfd) read this desktop's folders, not the caller's.
  dbus-update-activation-environment HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME DISPLAY
  local channel="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
  mkdir -p "$channel"
  cat >"$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
  xfce4-panel --disable-wm-check >"$root/panel.log" 2>&1 &
  pids+=($!)
  wait_for 20 status_notifier_host || fail "xfce4-panel hosts no status notifiers: $(cat "$root/panel.log")"
}

tray_icon() {  # the window id of Kestrelon's tray icon; fails while there is none
  local id
  id="$(xdotool search --onlyvisible --class kestrelon 2>/dev/null | head -n 1)"
  [ -n "$id" ] && echo "$id"
}
