#!/usr/bin/env bash
# Proves the end-to-end harness: a small GUI program of ours runs under Wine
# on a private Xvfb display, its window is found, a screenshot shows its
# colour at its place, and Esc ends it with exit code 0.
set -uo pipefail
template=$1
exe=$2
. "$(dirname "$0")/../lib/e2e.sh"
e2e_begin "$template"

timeout 120 "$WINE" "$exe" &
pid=$!
window=$(wait_for_window '^CorvaneProbe$' 60)
check "the probe window appears" test -n "$window"
if [ -n "$window" ]; then
  sleep 0.5
  import -window root "$work/shot.png"
  check "the window's colour is at its place" test "$(pixel_at "$work/shot.png" 150 160)" = "12,150,200"
  check "the desktop around it is not the window" test "$(pixel_at "$work/shot.png" 50 50)" != "12,150,200"
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key --window "$window" Escape
fi
wait "$pid"
status=$?
check "Esc ends the program with exit code 0" test "$status" -eq 0
e2e_end
