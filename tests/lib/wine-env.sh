# Settings shared by every script that runs Windows programs under Wine.
# Wine's ANSI code page follows LANG: zh_CN.UTF-8 gives code page 936 (GBK).
export LANG=zh_CN.UTF-8
export LC_ALL=zh_CN.UTF-8
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko install prompts, no desktop menu entries on the host.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=wineserver

# Makes a usable copy of the template prefix $1 at $2: an overlay mount when
# the kernel allows it (instant), else a full copy. Echoes "overlay" or "copy".
wine_prefix_from_template() {
  local template=$1 prefix=$2 scratch
  scratch=$(dirname "$prefix")/.$(basename "$prefix").layers
  mkdir -p "$prefix" "$scratch/upper" "$scratch/work"
  if mount -t overlay overlay -o "lowerdir=$template,upperdir=$scratch/upper,workdir=$scratch/work" \
      "$prefix" 2>/dev/null; then
    echo overlay
  else
    rm -rf "$scratch"
    cp -a "$template/." "$prefix/"
    echo copy
  fi
  # The copy must not point at the template's wineserver socket folder.
  rm -f "$prefix/wineserver"
}

# Ends the prefix's wineserver and removes a prefix made by the function above.
wine_prefix_remove() {
  local prefix=$1 scratch
  scratch=$(dirname "$prefix")/.$(basename "$prefix").layers
  WINEPREFIX=$prefix "$WINESERVER" -k 2>/dev/null || true
  WINEPREFIX=$prefix "$WINESERVER" -w 2>/dev/null || true
  if mountpoint -q "$prefix"; then
    umount "$prefix" 2>/dev/null || umount -l "$prefix"
  fi
  rm -rf "$prefix" "$scratch"
}
