#!/usr/bin/env bash
# Time from process start to the window shown, under Wine on Xvfb: the wizard
# against a trivial Win32 program that opens a plain window (the harness's
# probe), N runs each (9 by default) with a warm wineserver, the two programs
# taking turns so that a change of the machine's load meets both alike;
# prints medians and the ratio.
# ARCH win64 (default) measures the 64-bit build under Debian's Wine 8, win32
# the 32-bit product under the emulated 32-bit Wine: then the whole benchmark
# runs inside one run of scripts/wine32.sh, in a copy of its baked prefix.
# usage: bench/window_startup.sh [ARCH] [BUILD_DIR] [RUNS]
#        bench/window_startup.sh [BUILD_DIR] [RUNS] [ARCH]
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
arch=${CORVANE_WINE_ARCH:-win64}
case ${1:-} in
  win32 | win64) arch=$1; shift ;;
  *) arch=${3:-$arch} ;;
esac
build=$(cd "${1:-$repo/build}" && pwd)
runs=${2:-9}
export CORVANE_WINE_ARCH=$arch
if [ "$arch" = win32 ] && [ "${CORVANE_WINE32_INSIDE:-}" != 1 ]; then
  exec "$repo/scripts/wine32.sh" run --bind "$build" -- "$0" win32 "$build" "$runs"
fi
. "$repo/tests/lib/wine-env.sh"
. "$repo/tests/lib/xvfb.sh"
wine_require
work=$(mktemp -d /tmp/corvane-bench.XXXXXX)
prefix=$work/prefix
cleanup() { wine_prefix_remove "$prefix"; stop_xvfb; rm -rf "$work"; }
trap cleanup EXIT
if [ "$arch" = win32 ]; then
  template=$WINE32_TEMPLATE
else
  template=$work/template
  "$repo/tests/lib/make-wine-template.sh" "$template" >/dev/null
fi
wine_prefix_from_template "$template" "$prefix" >/dev/null
export WINEPREFIX=$prefix
start_xvfb || exit 1
"$WINESERVER" -p  # keep the server warm between runs

# Milliseconds from the start of $1 until a visible window titled like $2.
time_to_window() {
  local start end window
  start=$(date +%s%N)
  "$WINE" "$1" >/dev/null 2>&1 &
  local pid=$!
  while :; do
    window=$(xdotool search --all --onlyvisible --name "$2" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.005
  done
  end=$(date +%s%N)
  xdotool key --window "$window" Escape
  wait "$pid"
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

bin=$build/$WINE_ARCH
time_to_window "$bin/tests/e2e/probe_window.exe" '^CorvaneProbe$' >/dev/null  # warm-up
time_to_window "$bin/CorvaneSetup.exe" '^Corvane软件' >/dev/null
: > "$work/plain" && : > "$work/wizard"
for _ in $(seq "$runs"); do
  time_to_window "$bin/tests/e2e/probe_window.exe" '^CorvaneProbe$' >> "$work/plain"
  time_to_window "$bin/CorvaneSetup.exe" '^Corvane软件' >> "$work/wizard"
done
echo "plain window: $(tr '\n' ' ' < "$work/plain")ms; wizard: $(tr '\n' ' ' < "$work/wizard")ms"
baseline=$(median < "$work/plain")
wizard=$(median < "$work/wizard")
echo "$WINE_ARCH under $("$WINE" --version 2>/dev/null), window shown after (median of $runs): plain window ${baseline} ms, wizard ${wizard} ms"
awk -v w="$wizard" -v b="$baseline" 'BEGIN {printf "ratio wizard/plain: %.2f (goal <= 1.3 for win32, 1.2 for win64)\n", w / b}'
