# Settings shared by every script that runs Windows programs under Wine.
#
# CORVANE_WINE_ARCH picks the Wine and the expectations of the build it runs:
#   win64 (default): x86_64 programs under Debian 12's Wine 8 (wine64);
#   win32: i686 programs, the product as shipped, under Wine 10 in the Debian
#          sid chroot (scripts/wine32-chroot.sh) through its WoW64 layer, as a
#          32-bit program on 64-bit Windows.
# Scripts call "$WINE" and "$WINESERVER" and read where the program's files,
# system folder and registry view lie from the variables below, so that one
# script serves both builds. How to register a script for both builds:
# tests/lib/wine_tests.cmake.
#
# Wine's ANSI code page follows LANG: zh_CN.UTF-8 gives code page 936 (GBK).
export LANG=zh_CN.UTF-8
export LC_ALL=zh_CN.UTF-8
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko install prompts, no desktop menu entries on the host.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WINE_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WINE_ARCH=${CORVANE_WINE_ARCH:-win64}
case $WINE_ARCH in
  win64)
    WINE=/usr/lib/wine/wine64
    WINESERVER=/usr/lib/wine/wineserver64
    [ -x "$WINESERVER" ] || WINESERVER=wineserver
    # The default install place, as the program names it and below the prefix.
    WIN_PROGRAM_FILES='C:\Program Files'
    UNIX_PROGRAM_FILES='drive_c/Program Files'
    # The folder the program's system folder (C:\windows\system32 to it) is, below the prefix.
    UNIX_SYSTEM_DIR='drive_c/windows/system32'
    # The registry view the program writes HKLM\SOFTWARE in, for reg.exe.
    REG_VIEW=/reg:64
    ;;
  win32)
    WINE=$WINE_LIB/wine32
    WINESERVER=$WINE_LIB/wineserver32
    WIN_PROGRAM_FILES='C:\Program Files (x86)'
    UNIX_PROGRAM_FILES='drive_c/Program Files (x86)'
    UNIX_SYSTEM_DIR='drive_c/windows/syswow64'
    REG_VIEW=/reg:32
    ;;
  *)
    echo "CORVANE_WINE_ARCH must be win64 or win32, not '$WINE_ARCH'" >&2
    exit 2
    ;;
esac
# The name scripts used before there were two builds to run.
WINE64=$WINE

# Exits the calling script unless the Wine of this build can run programs:
# with 77 (ctest reports the test skipped, with the reason above it) where the
# machine cannot run 32-bit code at all, with 1 when the 32-bit Wine is missing
# or broken (scripts/setup.sh makes it).
wine_require() {
  [ "$WINE_ARCH" = win32 ] || return 0
  local status=0
  "$WINE_LIB/../../scripts/wine32-chroot.sh" check || status=$?
  [ "$status" -eq 0 ] || exit "$status"
}

# Runs a command of this build's Wine ("$WINE" ... or "$WINESERVER" ...) as the
# ordinary user $1 (started as root), with the environment given as NAME=VALUE
# words before the command: wine_as_user USER [NAME=VALUE...] COMMAND...
wine_as_user() {
  local user=$1
  shift
  if [ "$WINE_ARCH" = win32 ]; then
    env CORVANE_WINE_USER="$(id -u "$user"):$(id -g "$user")" "$@"
  else
    runuser -u "$user" -- env "$@"
  fi
}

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
