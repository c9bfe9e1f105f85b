#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test layer: host unit
# tests, Windows integration tests and end-to-end tests under Wine, for the
# 64-bit build (Wine 8) and the 32-bit product (Wine 8 with its 32-bit half
# emulated by qemu-i386, scripts/wine32.sh). Arguments go to ctest.
set -Eeuo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/setup.sh"
bash "$repo/scripts/build.sh"
# A broken 32-bit Wine fails the 32-bit layer (wine32.*, e2e32.*); say so first.
bash "$repo/scripts/wine32.sh" check \
  || echo "test: the 32-bit layer will fail: the Wine for 32-bit programs is not usable (above)" >&2
cd "$repo/build"
ctest --output-on-failure -j2 "$@"
