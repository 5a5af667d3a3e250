#!/usr/bin/env bash
# Installs what Kestrelon needs, builds it, installs it for this user under
# ~/.local (program, desktop entry, icon, help) and starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"

build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRELON_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$HOME/.local"
cmake --build "$build" -j2
cmake --install "$build"

# The event log and its archives live in one folder of the user's data.
data="${XDG_DATA_HOME:-$HOME/.local/share}/Kestrelon"
mkdir -p "$data"
cd "$data"
nohup "$HOME/.local/bin/kestrelon" >/dev/null 2>&1 &
echo "Kestrelon started (log folder: $data). Look for its icon in the system tray."
