#!/usr/bin/env bash
# Sets the machine up, builds CorvaneSetup.exe for win32 and win64, and runs
# the product as shipped, the 32-bit build, under the Wine for 32-bit programs
# (Wine 10 in the sid chroot that scripts/setup.sh makes):
#  - with $DISPLAY: the wizard opens there for you to click through;
#  - without one: on a private Xvfb display it is clicked through like a user
#    would (Next, Next, Install, Finish) with the stand-in payloads, the
#    machine is checked afterwards, and every page is saved in out/screenshots/.
# Where the machine cannot run 32-bit code at all, it says so and runs the
# 64-bit build under Debian's Wine 8 instead.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/setup.sh"
bash "$repo/scripts/build.sh"

status=0
bash "$repo/scripts/wine32-chroot.sh" check || status=$?
case $status in
  0) export CORVANE_WINE_ARCH=win32 ;;
  77)
    export CORVANE_WINE_ARCH=win64
    echo "run: NOTE: this machine cannot run the 32-bit product (see above); running the 64-bit build under Wine 8 instead" >&2
    ;;
  *) echo "run: error: the Wine for 32-bit programs is not usable (see above)" >&2; exit 1 ;;
esac
. "$repo/tests/lib/wine-env.sh"
. "$repo/tests/lib/xvfb.sh"
exe=$repo/build/$WINE_ARCH/CorvaneSetup.exe
shots=$repo/out/screenshots
template=$repo/out/wine-template-$WINE_ARCH
mkdir -p "$shots"
# A template from an older make-wine-template.sh (other fonts, say) is made again.
maker=$repo/tests/lib/make-wine-template.sh
if [ "$(cat "$template/.made-by" 2>/dev/null)" != "$(sha256sum <"$maker")" ]; then
  "$maker" "$template"
  sha256sum <"$maker" >"$template/.made-by"
fi
echo "running $exe ($(stat -c %s "$exe") bytes) under $("$WINE" --version 2>/dev/null)"

# A prefix of its own that keeps what the wizard installed between runs.
use_own_prefix() {
  local prefix=$repo/out/wineprefix-$WINE_ARCH
  [ -d "$prefix/drive_c" ] || { cp -a "$template" "$prefix" && rm -f "$prefix/wineserver"; }
  export WINEPREFIX=$prefix
}

if [ -n "${DISPLAY:-}" ]; then
  use_own_prefix
  # The 32-bit build's Wine reaches the X server through /tmp/.X11-unix; an
  # authority file elsewhere is bound into its chroot too.
  [ -n "${XAUTHORITY:-}" ] && export CORVANE_WINE32_BINDS=$(dirname "$XAUTHORITY")
  "$WINESERVER" -p  # the database services live as long as the server
  echo "starting $exe under Wine on $DISPLAY (prefix $WINEPREFIX)"
  "$WINE" "$exe"
  exit
fi

if [ -n "${PAYLOAD_DIR:-}" ]; then
  # Real payloads: show the wizard, do not install.
  start_xvfb
  trap stop_xvfb EXIT
  use_own_prefix
  "$WINE" "$exe" &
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
  bash "$repo/tests/e2e/full_install_test.sh" "$template" "$exe" "$shots"
fi
echo "screenshots: $shots/"
ls "$shots"
