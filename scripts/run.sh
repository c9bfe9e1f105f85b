#!/usr/bin/env bash
# Sets the machine up, builds CorvaneSetup.exe for win32 and win64, and runs
# the 64-bit build under Wine (this machine cannot run 32-bit programs):
#  - with $DISPLAY: the wizard opens there for you to click through;
#  - without one: on a private Xvfb display it is clicked through like a user
#    would (Next, Next, Install, Finish) with the stand-in payloads, the
#    machine is checked afterwards, and every page is saved in out/screenshots/.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/setup.sh"
bash "$repo/scripts/build.sh"
. "$repo/tests/lib/wine-env.sh"
. "$repo/tests/lib/xvfb.sh"
shots=$repo/out/screenshots
template=$repo/out/wine-template
mkdir -p "$shots"
[ -f "$template/system.reg" ] || "$repo/tests/lib/make-wine-template.sh" "$template"
echo "32-bit product: $repo/build/win32/CorvaneSetup.exe ($(stat -c %s "$repo/build/win32/CorvaneSetup.exe") bytes)"

# A prefix of its own that keeps what the wizard installed between runs.
use_own_prefix() {
  local prefix=$repo/out/wineprefix
  [ -d "$prefix/drive_c" ] || { cp -a "$template" "$prefix" && rm -f "$prefix/wineserver"; }
  export WINEPREFIX=$prefix
}

if [ -n "${DISPLAY:-}" ]; then
  use_own_prefix
  "$WINESERVER" -p  # the database services live as long as the server
  echo "starting $repo/build/win64/CorvaneSetup.exe under Wine on $DISPLAY (prefix $WINEPREFIX)"
  "$WINE64" "$repo/build/win64/CorvaneSetup.exe"
  exit
fi

if [ -n "${PAYLOAD_DIR:-}" ]; then
  # Real payloads are 32-bit programs: show the wizard, do not install.
  start_xvfb
  trap stop_xvfb EXIT
  use_own_prefix
  "$WINE64" "$repo/build/win64/CorvaneSetup.exe" &
  pid=$!
  window=$(wait_for_window '^Corvane软件-Corvane房产中介系统$' 60)
  sleep 1
  read -r x y < <(window_position "$window")
  import -window root "$shots/screen.png"
  /usr/bin/convert "$shots/screen.png" -crop "500x350+$x+$y" +repage "$shots/1-welcome.png"
  rm -f "$shots/screen.png"
  xdotool key --window "$window" Escape
  wait "$pid" || true
else
  echo "clicking through the wizard headless (Xvfb), stand-in payloads"
  bash "$repo/tests/e2e/full_install_test.sh" "$template" "$repo/build/win64/CorvaneSetup.exe" "$shots"
fi
echo "screenshots: $shots/"
ls "$shots"
