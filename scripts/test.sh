#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test layer: host unit
# tests, Windows integration tests and end-to-end tests under Wine, for the
# 64-bit build (Wine 8) and the 32-bit product (Wine 10 in the sid chroot).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/setup.sh"
bash "$repo/scripts/build.sh"
# Where the machine cannot run 32-bit code at all, the 32-bit layer (wine32.*,
# e2e32.*) reports itself skipped: say why before the tests start.
status=0
bash "$repo/scripts/wine32-chroot.sh" check 2>/dev/null || status=$?
case $status in
  0) echo "test: the 32-bit layer runs under $(bash "$repo/scripts/wine32-chroot.sh" run -- /usr/local/bin/wine --version)" ;;
  77) echo "test: NOTE: this machine's kernel does not run 32-bit x86 code (scripts/cpu32-probe.c): wine32.* and e2e32.* will report themselves skipped" ;;
  *) echo "test: the 32-bit layer will fail: the Wine for 32-bit programs is not usable ($(bash "$repo/scripts/wine32-chroot.sh" check 2>&1 | tail -n 1))" ;;
esac
cd "$repo/build"
ctest --output-on-failure -j2 "$@"
