#!/usr/bin/env bash
# Runs one fuzz target for a bounded time over a fresh seed corpus and prints
# the end of libFuzzer's log (coverage, executions, final statistics); fails on
# any crash, leak, sanitizer report or broken invariant, keeping the input
# that caused it in the work folder.
# usage: run_fuzz.sh FUZZ_BUILD_DIR extract_archive|entry_names SECONDS
set -uo pipefail
build=$1
name=$2
seconds=$3
work=$build/run-$name
rm -rf "$work"
mkdir -p "$work/seeds" "$work/corpus"
"$build/make_fuzz_seeds" "$name" "$work/seeds" || exit 1
dict=()
[ "$name" = extract_archive ] && dict=(-dict="$(cd "$(dirname "$0")" && pwd)/zip.dict")
cd "$work"
"$build/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 -artifact_prefix="$work/" "${dict[@]}" corpus seeds >"$work/log" 2>&1
status=$?
if [ "$status" -eq 0 ]; then
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$work/log"
  tail -n 12 "$work/log"
else
  tail -n 80 "$work/log"
  echo "fuzz_$name failed (exit $status); log and inputs in $work"
fi
exit "$status"
