#!/usr/bin/env bash
# Runs one Windows test program under the Wine of its build (CORVANE_WINE_ARCH,
# see wine-env.sh) in its own copy of the template prefix and passes its exit
# code on.
set -uo pipefail
template=$1
shift
. "$(dirname "$0")/wine-env.sh"
wine_require
work=$(mktemp -d /tmp/corvane-wine.XXXXXX)
prefix=$work/prefix
trap 'wine_prefix_remove "$prefix"; rm -rf "$work"' EXIT
wine_prefix_from_template "$template" "$prefix" >/dev/null
export WINEPREFIX=$prefix
timeout 300 "$WINE" "$@"
status=$?
exit $status
