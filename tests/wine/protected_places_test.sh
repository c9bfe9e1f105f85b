#!/usr/bin/env bash
# Runs the protected places test program under the Wine of its build in its
# own copy of the template prefix, in which C:\wine-link is a link to
# C:\wine-link-target (which holds a folder "sub"): a Unix symbolic link,
# which Wine shows as a reparse point. Wine cannot make a junction itself.
set -uo pipefail
template=$1
shift
. "$(dirname "$0")/../lib/wine-env.sh"
wine_require
work=$(mktemp -d /tmp/corvane-wine.XXXXXX)
prefix=$work/prefix
trap 'wine_prefix_remove "$prefix"; rm -rf "$work"' EXIT
wine_prefix_from_template "$template" "$prefix" >/dev/null
mkdir -p "$prefix/drive_c/wine-link-target/sub"
ln -s wine-link-target "$prefix/drive_c/wine-link"
export WINEPREFIX=$prefix
timeout 300 "$WINE" "$@"
