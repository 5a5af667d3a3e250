#!/usr/bin/env bash
# Lists every include that points up the layers (ARCHITECTURE.md): a lower
# folder including a higher one, and inside app/ a part including one above
# it. Prints nothing and exits 0 when there is none. Reads the files git
# tracks below the root given (default: this checkout), tests left out.
set -u
root="${1:-$(dirname "$0")/..}"
cd "$root" || exit 2
declare -A rank app_rank
i=0
for layer in model platform eventlog history engine desktop shell ui app bench; do rank[$layer]=$((i++)); done
# Inside app/, bottom to top; the tray program's own files (app/*.cpp) are on top.
i=0
for part in client web monitor commands control daemon .; do app_rank[$part]=$((i++)); done

part_of() {  # sets part: the part of app/ the path $1 is in
  local rest=${1#app/}
  if [[ $rest == */* ]]; then part=${rest%%/*}; else part=.; fi
}

bad=0
while IFS= read -r line; do
  file=${line%%:*}
  include=${line#*:#include \"}
  include=${include%\"}
  top=${file%%/*} to=${include%%/*}
  [[ -n ${rank[$top]+set} ]] || continue
  if [[ -n ${rank[$to]+set} ]] && ((rank[$to] > rank[$top])); then
    echo "$file includes \"$include\" ($top is below $to)"
    bad=1
  elif [[ $top == app && $to == app ]]; then
    part_of "$file"; from=$part
    part_of "$include"; into=$part
    if [[ -n ${app_rank[$from]+set} && -n ${app_rank[$into]+set} ]] &&
       ((app_rank[$into] > app_rank[$from])); then
      echo "$file includes \"$include\" (app/$from is below app/$into)"
      bad=1
    fi
  fi
done < <(git ls-files -z '*.h' '*.hpp' '*.cpp' '*.cc' | grep -zv '^tests/' |
         xargs -0 -r grep -HoE '^#include "[^"]+"')
exit $bad
