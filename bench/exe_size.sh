#!/usr/bin/env bash
# Size of the 32-bit product, whole and without its payload blocks (each block
# is 8 header bytes plus the file). Goal: at most 400 KB without payloads.
# usage: bench/exe_size.sh [BUILD_DIR]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
exe=$build/win32/CorvaneSetup.exe
payloads=${PAYLOAD_DIR:-$build/win32/standin-payloads}
total=$(stat -c %s "$exe")
blocks=0
for f in "$payloads/zj.exe" "$payloads/OdbcFb.dll" "$repo/payloads/az.cmd" "$payloads/zwj.zip" \
         "$payloads/FlexCell.ocx"; do
  blocks=$((blocks + 8 + $(stat -c %s "$f")))
done
echo "i686 CorvaneSetup.exe: $total bytes; payload blocks $blocks bytes; without payloads $((total - blocks)) bytes (goal <= 409600)"
i686-w64-mingw32-objdump -h "$exe" | awk '$1 ~ /^[0-9]+$/ {printf "  %-9s %7d\n", $2, ("0x" $3) + 0}' 2>/dev/null || true
