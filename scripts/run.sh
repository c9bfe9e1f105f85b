#!/usr/bin/env bash
# Sets the machine up, builds CorvaneSetup.exe for win32 and win64, and starts
# the 64-bit build under Wine: on $DISPLAY when there is one, else on a private
# Xvfb display. Screenshots go to out/screenshots/.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/setup.sh"
bash "$repo/scripts/build.sh"
. "$repo/tests/lib/wine-env.sh"
. "$repo/tests/lib/xvfb.sh"
shots=$repo/out/screenshots
mkdir -p "$shots"
export WINEPREFIX=${WINEPREFIX:-$repo/out/wineprefix}
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  "$repo/tests/lib/make-wine-template.sh" "$WINEPREFIX"
fi
headless=0
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
  headless=1
  trap 'stop_xvfb' EXIT
fi
echo "32-bit product: $repo/build/win32/CorvaneSetup.exe ($(stat -c %s "$repo/build/win32/CorvaneSetup.exe") bytes)"
echo "starting $repo/build/win64/CorvaneSetup.exe under Wine on $DISPLAY"
"$WINE64" "$repo/build/win64/CorvaneSetup.exe" &
pid=$!
if window=$(wait_for_window '^Corvane软件-Corvane房产中介系统$' 60); then
  sleep 1
  read -r x y < <(window_position "$window")
  import -window root "$shots/screen.png"
  /usr/bin/convert "$shots/screen.png" -crop "500x350+$x+$y" +repage "$shots/welcome.png"
  xdotool mousemove $((x + 426)) $((y + 307))
  sleep 0.5
  import -window root "$shots/screen.png"
  /usr/bin/convert "$shots/screen.png" -crop "500x350+$x+$y" +repage "$shots/welcome-hover.png"
  rm -f "$shots/screen.png"
  echo "screenshots: $shots/welcome.png $shots/welcome-hover.png"
fi
if [ "$headless" = 1 ]; then
  # Nobody can see a headless run: close the wizard after the screenshot.
  [ -n "${window:-}" ] && xdotool key --window "$window" Escape
  wait "$pid" || true
else
  wait "$pid"
fi
