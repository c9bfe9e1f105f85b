#!/usr/bin/env bash
# Builds and runs the benchmarks and prints their figures (nothing is judged;
# see bench/CMakeLists.txt): (a), (b) and (c) here, then (d),
# bench/extract_many.sh. Needs a configured build (default:
# <repo>/build) whose win64 sub-build exists, i.e. one full build before.
#   bash bench/run.sh [--no-host-build] [BUILD_DIR]
# Environment: BENCH_SIZE_MB (archive size expanded, default 200),
# BENCH_RUNS (runs per figure, best taken; default 3).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
host_build=1
if [ "${1:-}" = --no-host-build ]; then
  host_build=0
  shift
fi
build=$(cd "${1:-$repo/build}" && pwd)
size=${BENCH_SIZE_MB:-200}
runs=${BENCH_RUNS:-3}
. "$repo/tests/lib/wine-env.sh"

if [ "$host_build" = 1 ]; then
  cmake --build "$build" --target bench_make_archive bench_extract_host
fi
[ -f "$build/win64/build.ninja" ] || { echo "bench: no win64 sub-build in $build; build everything first" >&2; exit 1; }
cmake --build "$build/win64" --target bench_extract_wine bench_write_payloads

archive=$build/bench/bench-${size}mb.zip
[ -f "$archive" ] || "$build/bench/bench_make_archive" "$archive" "$size"

echo
echo "== (a) host: ExtractArchive into the in-memory disk, unzip -p, raw-inflate floor"
"$build/bench/bench_extract_host" "$archive" "$runs"

echo
echo "== (c) build: assembling and linking 13 MB of payloads"
/usr/bin/python3 "$repo/bench/embed_cost.py" "$build/bench/embed" 5

echo
echo "== (b) and (c) under Wine: a prefix of its own, the archive on drive C"
template=$build/wine-template
if [ ! -f "$template/system.reg" ]; then
  template=$build/bench/wine-template
  [ -f "$template/system.reg" ] || "$repo/tests/lib/make-wine-template.sh" "$template"
fi
work=$(mktemp -d /tmp/corvane-bench.XXXXXX)
prefix=$work/prefix
trap 'wine_prefix_remove "$prefix"; rm -rf "$work"' EXIT
wine_prefix_from_template "$template" "$prefix" >/dev/null
export WINEPREFIX=$prefix
mkdir -p "$prefix/drive_c/bench"
cp "$archive" "$prefix/drive_c/bench/bench.zip"
echo "-- (b) ExtractArchive to drive C against inflate + WriteFile"
"$WINE64" "$build/win64/bench/bench_extract_wine.exe" 'C:\bench\bench.zip' 'C:\bench\out' "$runs"
echo "-- (c) memory while writing a 13 MB payload set with WritePayload"
"$WINE64" "$build/win64/bench/bench_write_payloads.exe" 'C:\bench\payloads'

echo
echo "== (d) many small files under Wine: ExtractArchive against the floor program"
bash "$repo/bench/extract_many.sh" "$build"
