#!/usr/bin/env bash
# The product's folders depend on each other in one direction only: the entry
# and the wizard (app/) on top, then the uninstaller's logic (uninstall/),
# then install/ and ui/, then location/ and payload/, then platform/, then
# common/. Fails, naming the line, when a
# source includes a header of a folder that is not below it (or its own).
#
# usage: layers_test.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: layers_test.sh SOURCE_DIR}
cd "$src"

# What each folder may include besides its own headers.
declare -A allowed=(
  [app]="uninstall install ui location payload platform common"
  [uninstall]="install location payload platform common"
  [install]="location payload platform common"
  [ui]="location payload platform common"
  [location]="platform common"
  [payload]="platform common"
  [platform]="common"
  [common]=""
)

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || { echo "layers: no folder $folder" >&2; exit 1; }
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -n 's/.*#include "\([a-z_]*\)\/.*/\1/p' <<<"$hit")
    [ -n "$target" ] || continue
    [ "$target" = "$folder" ] && continue
    case " ${allowed[$folder]} " in
      *" $target "*) ;;
      *) echo "layers: $hit: $folder/ must not include $target/" >&2; status=1 ;;
    esac
  done < <(grep -rnE '^#include "[a-z_]+/' "$folder" --include='*.h' --include='*.cpp' || true)
done
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
