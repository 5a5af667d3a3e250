# Sourced by the end-to-end scripts: a virtual desktop with a tray for the
# real program. Set e2e_name before sourcing; it sets root (a scratch folder
# removed at exit), pids (ended at exit), DISPLAY and a private HOME.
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

# start_desktop FIRST LAST: Xvfb on a free display in FIRST..LAST (each
# script its own range, so they can run side by side) with trayer's XEmbed tray.
start_desktop() {
  local display="" n attempt
  for n in $(seq "$1" "$2"); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || fail "no free X display"
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$root/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY="$display"
  wait_for 20 xdpyinfo || fail "Xvfb did not start"
  for attempt in 1 2 3; do
    trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
      --expand false --transparent false >>"$root/trayer.log" 2>&1 &
    pids+=($!)
    wait_for 10 xdotool search --class trayer && break
    [ "$attempt" -lt 3 ] || fail "the tray did not start: $(cat "$root/trayer.log")"
  done

  mkdir -p "$root/home/.config" "$root/runtime"
  chmod 700 "$root/runtime"
  export HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" XDG_CONFIG_HOME="$root/home/.config"
  export KESTRELON_TRAY_WAIT_MS=10000
  unset QT_QPA_PLATFORM
}

tray_icon() {  # the window id of Kestrelon's tray icon; fails while there is none
  local id
  id="$(xdotool search --onlyvisible --class kestrelon 2>/dev/null | head -n 1)"
  [ -n "$id" ] && echo "$id"
}
