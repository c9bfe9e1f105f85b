#!/usr/bin/env bash
# Two builds of the same sources and payloads in different folders give the
# same bytes: copies the sources (the git checkout's files) to a folder of
# another name and length, configures a fresh 32-bit build there, builds the
# product and compares it byte for byte with the first build's.
#
# usage: reproducible_test.sh SOURCE_DIR FIRST_EXE PAYLOAD_DIR DEPS_DIR
set -euo pipefail
src=$1 first=$2 payloads=$3 deps=$4
git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { echo "FAILED: $src is not a git checkout, so its files cannot be listed for the copy"; exit 1; }
start=$(date +%s)
work=$(mktemp -d /tmp/corvane-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
copy=$work/another-checkout/src
mkdir -p "$copy"
git -C "$src" ls-files -z --cached --others --exclude-standard |
  (cd "$src" && tar --null --ignore-failed-read -T - -cf -) | tar -C "$copy" -xf -

if ! cmake -S "$copy" -B "$work/b" -G Ninja \
       -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/toolchain-i686-w64-mingw32.cmake" \
       -DCMAKE_BUILD_TYPE=MinSizeRel -DCORVANE_DEPS="$deps" -DPAYLOAD_DIR="$payloads" \
       >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "FAILED: configuring the second build"
  exit 1
fi
cmake --build "$work/b" --target CorvaneSetup >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log"; echo "FAILED: the second build"; exit 1; }
second=$work/b/CorvaneSetup.exe
echo "first:  $first ($(stat -c %s "$first") bytes, $(sha256sum <"$first" | cut -c1-64))"
echo "second: $second ($(stat -c %s "$second") bytes, $(sha256sum <"$second" | cut -c1-64))"
echo "second build from a copy of the sources: $(($(date +%s) - start)) s"
if ! cmp -s "$first" "$second"; then
  echo "FAILED: the two builds differ; first differing bytes (offset, octal first, octal second):"
  cmp -l "$first" "$second" | head -n 20 || true
  exit 1
fi
echo "the two builds are byte-identical"
