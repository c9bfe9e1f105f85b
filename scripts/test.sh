#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test layer: host unit
# tests, Windows integration tests under Wine, end-to-end tests under Xvfb.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/setup.sh"
bash "$repo/scripts/build.sh"
cd "$repo/build"
ctest --output-on-failure -j2 "$@"
