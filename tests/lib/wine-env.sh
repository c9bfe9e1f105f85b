# Settings shared by every script that runs Windows programs under Wine.
#
# CORVANE_WINE_ARCH picks the Wine and the expectations of the build it runs:
#   win64 (default): x86_64 programs under Debian 12's Wine 8 (wine64) on
#          this machine;
#   win32: i686 programs, the product as shipped, as a 32-bit program on
#          64-bit Windows: Debian 12's Wine 8 with its 32-bit half, whose
#          32-bit processes run under qemu-i386, in the tree that
#          scripts/wine32.sh makes. Such a script runs whole inside that tree
#          (`scripts/wine32.sh run -- SCRIPT ARGS`; tests/lib/wine_tests.cmake
#          registers the tests that way), so all its Wine calls share one
#          wineserver, and its template prefix is the tree's baked one,
#          $WINE32_TEMPLATE.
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
    # The 64-bit loader hands a 32-bit program to the 32-bit one, and runs
    # Wine's own tools (reg.exe, sc.exe) natively, as 64-bit Windows does.
    WINE=/usr/lib/wine/wine64
    WINESERVER=/usr/lib/wine/wineserver64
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
# The template prefix baked into the 32-bit tree (scripts/wine32.sh).
WINE32_TEMPLATE=/opt/corvane/template

# Exits the calling script with a message unless the Wine of this build can
# run programs here: the 32-bit one only inside the tree of scripts/wine32.sh.
wine_require() {
  [ "$WINE_ARCH" = win32 ] || return 0
  if [ "${CORVANE_WINE32_INSIDE:-}" != 1 ] || [ ! -x /usr/lib/wine/wine ]; then
    echo "the 32-bit build runs only inside the 32-bit Wine's tree:" \
      "scripts/wine32.sh run -- $0 ... (as root)" >&2
    exit 1
  fi
}

# Runs a command of this build's Wine ("$WINE" ... or "$WINESERVER" ...) as the
# ordinary user $1 (started as root), with the environment given as NAME=VALUE
# words before the command: wine_as_user USER [NAME=VALUE...] COMMAND...
wine_as_user() {
  local user=$1
  shift
  runuser -u "$user" -- env "$@"
}

# Makes a usable copy of the template prefix $1 at $2: an overlay mount when
# the kernel allows it (instant; in the 32-bit tree's user namespace with
# user.* extended attributes), else a full copy. Echoes "overlay" or "copy".
wine_prefix_from_template() {
  local template=$1 prefix=$2 scratch layers
  scratch=$(dirname "$prefix")/.$(basename "$prefix").layers
  mkdir -p "$prefix" "$scratch/upper" "$scratch/work"
  layers="lowerdir=$template,upperdir=$scratch/upper,workdir=$scratch/work"
  if mount -t overlay overlay -o "$layers" "$prefix" 2>/dev/null \
      || mount -t overlay overlay -o "userxattr,$layers" "$prefix" 2>/dev/null; then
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
