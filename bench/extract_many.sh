#!/usr/bin/env bash
# Extraction of many small files under Wine: ExtractArchive (bench_extract_once)
# and the extraction as the installation runs it (bench_extract_once ...
# checked: the journal's lines and the rule for each file in) against the
# floor program (bench_extract_floor: read the archive whole,
# inflate, CRC-32, CreateFileA/WriteFile), on the archive shape of
# `bench_make_archive OUT many` (2,400 files in 63 folders, 196,000,000 bytes
# expanded). Each run is one process writing into a fresh folder on drive D:,
# a plain folder of the host's disk (not the prefix's overlay); the two
# programs take turns (the order flips every round) under one warm
# wineserver; the folders are removed and the disk synced between runs,
# untimed. Prints every run's seconds as the programs measured them, the
# medians and the ratio. Judges nothing.
#   bash bench/extract_many.sh [BUILD_DIR]
# Environment: BENCH_RUNS (runs per program, default 9); BENCH_EXTRACT_EXE
# (another build of bench_extract_once.exe to measure, e.g. of an older
# commit).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
runs=${BENCH_RUNS:-9}
. "$repo/tests/lib/wine-env.sh"

[ -f "$build/win64/build.ninja" ] || { echo "extract_many: no win64 sub-build in $build; build everything first" >&2; exit 1; }
cmake --build "$build" --target bench_make_archive >/dev/null
cmake --build "$build/win64" --target bench_extract_once bench_extract_floor >/dev/null
once=${BENCH_EXTRACT_EXE:-$build/win64/bench/bench_extract_once.exe}
floor=$build/win64/bench/bench_extract_floor.exe

archive=$build/bench/bench-many.zip
[ -f "$archive" ] || "$build/bench/bench_make_archive" "$archive" many

template=$build/wine-template
if [ ! -f "$template/system.reg" ]; then
  template=$build/bench/wine-template
  [ -f "$template/system.reg" ] || "$repo/tests/lib/make-wine-template.sh" "$template"
fi
work=$(mktemp -d /tmp/corvane-extract-many.XXXXXX)
prefix=$work/prefix
trap 'wine_prefix_remove "$prefix"; rm -rf "$work"' EXIT
wine_prefix_from_template "$template" "$prefix" >/dev/null
export WINEPREFIX=$prefix
bench=$work/disk
mkdir -p "$bench"
ln -sfn "$bench" "$prefix/dosdevices/d:"
cp "$archive" "$bench/many.zip"
"$WINESERVER" -p

# Runs program $2 into folder D:\$1 (with the further arguments) and prints
# its seconds; removes the folder afterwards (untimed). Fails unless the
# program wrote every file.
run() {
  local name=$1 program=$2 line seconds files
  shift 2
  line=$("$WINE64" "$program" 'D:\many.zip' "D:\\$name" "$@") ||
    { echo "extract_many: $(basename "$program") failed" >&2; return 1; }
  read -r seconds files <<<"${line//$'\r'/}"
  [ "$files" = "$expected" ] ||
    { echo "extract_many: $(basename "$program") wrote $files files, the archive holds $expected" >&2; return 1; }
  rm -rf "${bench:?}/$name"
  sync
  echo "$seconds"
}

# The middle value of the numbers given (the mean of the two middle ones for
# an even count).
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

expected=$(unzip -Z1 "$archive" | grep -cv '/$')
echo "archive $archive: $(stat -c %s "$archive") bytes, $expected files; $runs runs each, interleaved"
# One untimed round warms the wineserver, the programs and the page cache.
run warm-floor "$floor" >/dev/null
run warm-once "$once" >/dev/null
run warm-checked "$once" checked >/dev/null
ours=()
checked=()
floors=()
for ((i = 1; i <= runs; i++)); do
  if ((i % 2)); then
    floors+=("$(run "floor$i" "$floor")")
    ours+=("$(run "once$i" "$once")")
    checked+=("$(run "checked$i" "$once" checked)")
  else
    checked+=("$(run "checked$i" "$once" checked)")
    ours+=("$(run "once$i" "$once")")
    floors+=("$(run "floor$i" "$floor")")
  fi
done
ours_median=$(median "${ours[@]}")
checked_median=$(median "${checked[@]}")
floor_median=$(median "${floors[@]}")
echo "ExtractArchive (s):     ${ours[*]}"
echo "as installed (s):       ${checked[*]}"
echo "floor (s):              ${floors[*]}"
awk -v o="$ours_median" -v c="$checked_median" -v f="$floor_median" 'BEGIN {
  printf "median ExtractArchive %.3f s (ratio %.3f), as installed %.3f s (ratio %.3f, goal <= 1.15), floor %.3f s\n",
         o, o / f, c, c / f, f }'
