#!/usr/bin/env bash
# scripts/layer-check.sh on a small tree of its own: it names each include
# that points up, between layers and between the parts of app/, and nothing else.
set -euo pipefail
check="$(realpath "$1")"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
cd "$tree"
git init -q .
put() { mkdir -p "$(dirname "$1")"; printf '#include "%s"\n' "${@:2}" > "$1"; }
put model/A.h engine/B.h model/C.h
put engine/B.h model/A.h
put app/monitor/M.h app/control/C.h app/web/W.h
put app/control/C.h app/monitor/M.h app/CMainFrame.h
put app/CMainFrame.h app/daemon/D.h ui/U.h
put tests/model/T.cpp app/CMainFrame.h
git add -A
status=0
out="$(bash "$check" "$tree")" || status=$?
expected='model/A.h includes "engine/B.h" (model is below engine)
app/monitor/M.h includes "app/control/C.h" (app/monitor is below app/control)
app/control/C.h includes "app/CMainFrame.h" (app/control is below app/.)'
if [[ $status -ne 1 || "$(sort <<<"$out")" != "$(sort <<<"$expected")" ]]; then
  echo "layer-check gave $status and:"; echo "$out"; exit 1
fi
git rm -q --cached model/A.h app/monitor/M.h app/control/C.h
bash "$check" "$tree" || { echo "a clean tree was refused"; exit 1; }
echo "layer-check: ok"
