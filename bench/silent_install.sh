#!/usr/bin/env bash
# A silent installation under Wine, as a deployment tool runs it:
# CorvaneSetup.exe /S "/D=C:\x y\z" with the stand-in payloads, each run in a
# fresh prefix (an overlay of the template) with a cold wineserver, timed from
# the Wine call to its end; every run's end state is checked (exit code 0, the
# application's exe, the desktop shortcut), and a wrong one stops the
# benchmark. Prints each run and the median.
# ARCH win64 (default) runs the 64-bit build under Debian's Wine 8 on this
# machine, in build/wine-template (made by ctest's wine.prefix, or here);
# win32 the 32-bit product under the emulated 32-bit Wine: the whole
# benchmark then runs inside one run of scripts/wine32.sh, in copies of its
# baked prefix. RUNS 0 does one unreported run, for timing whole calls from
# outside (the 32-bit one then includes making the run's namespaces).
# A benchmark: not part of ctest. Needs a build with the stand-ins.
# usage: bench/silent_install.sh [ARCH] [BUILD_DIR] [RUNS]
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
arch=win64
case ${1:-} in
  win32 | win64) arch=$1; shift ;;
esac
build=$(cd "${1:-$repo/build}" && pwd)
runs=${2:-7}
export CORVANE_WINE_ARCH=$arch
if [ "$arch" = win32 ] && [ "${CORVANE_WINE32_INSIDE:-}" != 1 ]; then
  exec "$repo/scripts/wine32.sh" run --bind "$build" -- "$0" win32 "$build" "$runs"
fi
. "$repo/tests/lib/wine-env.sh"
wine_require
[[ $runs =~ ^[0-9]+$ ]] || { echo "RUNS must be a number, not '$runs'" >&2; exit 2; }
exe=$build/$arch/CorvaneSetup.exe
[ -f "$exe" ] || { echo "no $exe: build everything first (bash scripts/build.sh)" >&2; exit 1; }
work=$(mktemp -d /tmp/corvane-bench.XXXXXX)
prefix=$work/prefix
trap 'wine_prefix_remove "$prefix"; rm -rf "$work"' EXIT
if [ "$arch" = win32 ]; then
  template=$WINE32_TEMPLATE
else
  template=$build/wine-template
  [ -f "$template/system.reg" ] || { template=$work/template; "$repo/tests/lib/make-wine-template.sh" "$template" >/dev/null; }
fi

# One installation in a fresh prefix; prints its milliseconds, fails unless
# it installed completely.
install_once() {
  wine_prefix_from_template "$template" "$prefix" >/dev/null
  export WINEPREFIX=$prefix
  mkdir -p "$prefix/drive_c/users/Public/Downloads"
  cp "$exe" "$prefix/drive_c/users/Public/Downloads/CorvaneSetup.exe"
  local start end status=0
  start=$(date +%s%N)
  (cd "$prefix/drive_c" && "$WINE" 'C:\users\Public\Downloads\CorvaneSetup.exe' /S '/D=C:\x y\z' \
    >"$work/install.log" 2>&1) || status=$?
  end=$(date +%s%N)
  local app="$prefix/drive_c/x y/z/Corvane房产中介系统/Corvane房产中介系统.exe"
  if [ "$status" -ne 0 ] || [ ! -f "$app" ] || ! ls "$prefix"/drive_c/users/*/Desktop/ | grep -qx 'Corvane房产中介系统.lnk'; then
    echo "the installation did not end right (exit code $status; log: $work/install.log)" >&2
    cat "$work/install.log" >&2
    trap - EXIT
    return 1
  fi
  wine_prefix_remove "$prefix"
  echo $(((end - start) / 1000000))
}

if [ "$runs" -eq 0 ]; then
  install_once >/dev/null
  exit
fi
install_once >/dev/null || exit 1  # warm-up: the file cache
times=()
for i in $(seq "$runs"); do
  ms=$(install_once) || exit 1
  echo "run $i: $ms ms"
  times+=("$ms")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}')
echo "$arch under $("$WINE" --version 2>/dev/null), CorvaneSetup.exe /S \"/D=C:\\x y\\z\": median of $runs runs ${median} ms"
