#!/usr/bin/env bash
# Configures and builds everything into build/: the host part (logic, fake,
# tests, tools) and, as sub-builds, build/win32 and build/win64.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$repo" -B "$repo/build" -G Ninja ${PAYLOAD_DIR:+-DPAYLOAD_DIR="$PAYLOAD_DIR"} >/dev/null
cmake --build "$repo/build"
