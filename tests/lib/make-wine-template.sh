#!/usr/bin/env bash
# Makes the template Wine prefix that every Windows test copies: a fresh
# 64-bit prefix with real user folders and the .txt file association.
set -euo pipefail
template=$1
. "$(dirname "$0")/wine-env.sh"
rm -rf "$template"
mkdir -p "$template"
export WINEPREFIX=$template
timeout 300 "$WINE64" wineboot --init >/dev/null 2>&1
"$WINESERVER" -w
# The profile's folders link to $HOME; shortcuts and files must land inside
# the prefix instead.
for link in "$template"/drive_c/users/*/*; do
  if [ -L "$link" ]; then
    rm "$link"
    mkdir -p "$link"
  fi
done
# A fresh prefix lacks the class for .txt, which opening a read-me needs.
timeout 120 "$WINE64" reg add 'HKCR\.txt' /ve /d txtfile /f >/dev/null 2>&1
"$WINESERVER" -w
echo "template prefix ready: $template"
