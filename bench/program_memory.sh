#!/usr/bin/env bash
# Resident memory of both programs with 500 hosts, side by side: the tray
# program on a virtual desktop with a tray (Xvfb and trayer), then kestrelond,
# each with the same store: 500 answering hosts on loopback, monitoring
# started, the metrics endpoint on. Each is measured after its first round of
# checks and one scrape. Prints figures, asserts nothing.
#   bash bench/program_memory.sh build/release/app/kestrelon build/release/app/daemon/kestrelond
set -euo pipefail
tray="$(realpath "$1")"
daemon="$(realpath "$2")"
e2e_name="program_memory"
source "$(dirname "$0")/../tests/e2e/desktop.sh"
start_desktop

store="$XDG_CONFIG_HOME/Quenmarsh/Kestrelon.conf"
mkdir -p "$(dirname "$store")" "$root/tray" "$root/daemon"
{
  printf '[Options]\nProgram%%20Status=1\nHost%%20Number=500\n'
  for i in $(seq 1 500); do
    printf 'Host%%20%d%%20Name=127.0.%d.%d\nHost%%20%d%%20Interval=360\n' \
      "$i" $(((i - 1) / 250)) $(((i - 1) % 250 + 1)) "$i"
    printf 'Host%%20%d%%20Timeout=1\nHost%%20%d%%20Packet%%20Size=32\n' "$i" "$i"
  done
  printf '[Metrics]\nListen=0\n'
} >"$store"

kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
checked() { [ "$(grep -c 'Host is alive' "$1/Kestrelon.dat" 2>/dev/null)" -ge 500 ]; }
# The port the program serves metrics at, from its listening sockets.
metrics_port() { ss -Htlnp | awk -v pid="pid=$1," '$0 ~ pid { sub(/.*:/, "", $4); print $4; exit }'; }

measure() {  # measure NAME PID DIR
  wait_for 60 checked "$3" || fail "$1: the first round did not finish"
  local port; port="$(metrics_port "$2")"
  [ -n "$port" ] && curl -s -o /dev/null "http://127.0.0.1:$port/metrics"
  sleep 1
  printf '%-44s RSS %6s KiB, peak %6s KiB\n' "$1 with 500 hosts (after a round, scraped):" \
    "$(kib "$2" VmRSS)" "$(kib "$2" VmHWM)"
}

(cd "$root/tray" && exec "$tray" >"$root/tray.out" 2>&1) &
pid=$!
pids+=($pid)
measure kestrelon "$pid" "$root/tray"
kill "$pid"
wait "$pid" || true

(cd "$root/daemon" && exec "$daemon" --log-dir "$root/daemon" 2>"$root/daemon.err") &
pid=$!
pids+=($pid)
measure kestrelond "$pid" "$root/daemon"
kill "$pid"
wait "$pid" || true
