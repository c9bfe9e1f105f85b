#!/usr/bin/env bash
# Sets the machine up, builds CorvaneSetup.exe for win32 and win64, and runs
# the product as shipped, the 32-bit build, under the Wine for 32-bit programs
# (Debian 12's Wine 8 with its 32-bit half emulated by qemu-i386, in the tree
# that scripts/wine32.sh makes; every run starts from its clean baked prefix):
#  - with $DISPLAY: the wizard opens there for you to click through; the run
#    lasts until the wizard and what it started are closed (or Ctrl-C);
#  - without one: on a private Xvfb display it is clicked through like a user
#    would (Next, Next, Install, Finish) with the stand-in payloads, the
#    machine is checked afterwards, and every page is saved in out/screenshots/;
#    with real payloads (PAYLOAD_DIR) it only shows the welcome page.
set -Eeuo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
exe=$repo/build/win32/CorvaneSetup.exe
shots=$repo/out/screenshots
wine32=$repo/scripts/wine32.sh
export CORVANE_WINE_ARCH=win32

# Prints an error and exits.
die() {
  echo "run: error: $*" >&2
  exit 1
}

# Inside the tree, on the caller's display: the wizard in the baked prefix
# (the run's own overlay of it), then whatever it started, until all is closed.
on_display() {
  . "$repo/tests/lib/wine-env.sh"
  wine_require
  export WINEPREFIX=$WINE32_TEMPLATE
  echo "starting $exe under $("$WINE" --version) on $DISPLAY"
  local status=0
  "$WINE" "$exe" || status=$?
  echo "the wizard ended with exit code $status; the run ends when the programs it started are closed (or Ctrl-C)"
  # The server (and the database services with it) ends a few seconds after
  # the last program.
  "$WINESERVER" -w
}

# Inside the tree, on a private Xvfb display: the wizard with real payloads,
# its welcome page saved, then Esc; installs nothing.
show_welcome() {
  . "$repo/tests/lib/wine-env.sh"
  . "$repo/tests/lib/xvfb.sh"
  wine_require
  export WINEPREFIX=$WINE32_TEMPLATE
  start_xvfb
  trap stop_xvfb EXIT
  "$WINE" "$exe" &
  local pid=$! window x y
  window=$(wait_for_window '^Corvane软件-Corvane房产中介系统$' 60) || die "the wizard's window did not appear"
  sleep 1
  read -r x y < <(window_position "$window")
  import -window root "$shots/screen.png"
  /usr/bin/convert "$shots/screen.png" -crop "500x350+$x+$y" +repage "$shots/1-welcome.png"
  rm -f "$shots/screen.png"
  xdotool key --window "$window" Escape
  wait "$pid" || true
}

main() {
  bash "$repo/scripts/setup.sh"
  bash "$repo/scripts/build.sh"
  [[ -f $exe ]] || die "the build made no $exe"
  mkdir -p "$shots"
  echo "running $exe ($(stat -c %s "$exe") bytes), the 32-bit product, under the emulated 32-bit Wine"
  if [[ -n ${DISPLAY:-} ]]; then
    "$wine32" run --display -- bash "$repo/scripts/run.sh" __on_display
    return
  fi
  if [[ -n ${PAYLOAD_DIR:-} ]]; then
    # Real payloads: show the wizard, do not install.
    "$wine32" run --timeout 300 -- bash "$repo/scripts/run.sh" __show_welcome
  else
    echo "clicking through the wizard headless (Xvfb), stand-in payloads"
    "$wine32" run --timeout 1200 -- \
      bash "$repo/tests/e2e/full_install_test.sh" /opt/corvane/template "$exe" "$shots"
  fi
  echo "screenshots: $shots/"
  ls "$shots"
}

case ${1:-} in
  __on_display) on_display ;;
  __show_welcome) show_welcome ;;
  *) main ;;
esac
