#!/usr/bin/env bash
# A DLL planted beside the installer (as a download folder would hold it)
# under a name that Windows loads at run time is never loaded by the
# installer. The same plant in front of a program without the installer's
# process frame shows that the plant works at all.
set -uo pipefail
template=$1
installer=$2
control=$3
planted=$4
. "$(dirname "$0")/../lib/e2e.sh"
e2e_begin "$template"

# Runs $1 from a download folder holding the planted uxtheme.dll; Wine is told
# to prefer a native uxtheme.dll wherever its search finds one. Echoes 1 when
# the plant was loaded.
run_with_plant() {
  local folder="$prefix/drive_c/Downloads-$2"
  mkdir -p "$folder"
  cp "$1" "$folder/setup.exe"
  cp "$planted" "$folder/uxtheme.dll"
  WINEDLLOVERRIDES="uxtheme=n,b;$WINEDLLOVERRIDES" timeout 60 "$WINE" "C:\\Downloads-$2\\setup.exe" \
    >/dev/null 2>&1 &
  local pid=$! window
  window=$(wait_for_window 'Corvane' 40)
  sleep 1
  [ -n "$window" ] && xdotool key --window "$window" Escape
  wait "$pid"
  [ -e "$folder/planted-dll-loaded.txt" ] && echo 1 || echo 0
}

check "a program without the process frame loads the plant (the plant works)" \
  test "$(run_with_plant "$control" control)" = 1
check "the installer never loads the planted DLL" test "$(run_with_plant "$installer" installer)" = 0
e2e_end
