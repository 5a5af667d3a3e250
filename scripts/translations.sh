#!/usr/bin/env bash
# The translations of the windows' texts (res/kestrelon_LANG.ts).
#   translations.sh update   takes new and changed texts from the sources into
#                            every .ts (new ones unfinished), drops vanished ones
#   translations.sh check    the same into a copy: names every text a .ts lacks
#                            or has unfinished, exit 1 on any (a ctest entry)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
lupdate="${LUPDATE:-/usr/lib/qt6/bin/lupdate}"
mode="${1:-check}"
# Texts below the toolkit are marked with KESTRELON_TEXT (model/UserText.h).
sources=(app desktop engine model shell ui)
options=(-silent -I . -locations none -no-obsolete -extensions cpp,h
         -tr-function-alias QT_TRANSLATE_NOOP+=KESTRELON_TEXT)

update() {
  (cd "$here" && "$lupdate" "${options[@]}" "${sources[@]}" -ts "$@")
}

case "$mode" in
  update)
    update "$here"/res/kestrelon_*.ts
    ;;
  check)
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    status=0
    for ts in "$here"/res/kestrelon_*.ts; do
      copy="$scratch/$(basename "$ts")"
      cp "$ts" "$copy"
      update "$copy" 2>/dev/null
      # Each unfinished message, its context and its source text.
      missing="$(python3 - "$copy" <<'PY'
import sys, xml.etree.ElementTree as tree
for context in tree.parse(sys.argv[1]).getroot().iter("context"):
    name = context.findtext("name")
    for message in context.iter("message"):
        translation = message.find("translation")
        if translation is None or translation.get("type") == "unfinished" or not (translation.text or "").strip():
            if translation is not None and translation.get("type") in ("obsolete", "vanished"):
                continue
            print(f"{name}: {message.findtext('source')!r}")
PY
)"
      if [ -n "$missing" ]; then
        echo "$(basename "$ts"): $(grep -c . <<<"$missing") texts without a finished translation:"
        echo "$missing"
        status=1
      fi
    done
    exit $status
    ;;
  *)
    echo "usage: $0 update|check" >&2
    exit 2
    ;;
esac
