#!/usr/bin/env bash
# A Wine that runs 32-bit Windows programs on this 64-bit-only kernel: Debian
# sid's Wine 10 runs them through its own WoW64 layer (its amd64 package
# carries the i386-windows DLLs), which Debian 12's Wine 8 cannot. It lives in
# a Debian sid chroot outside the clone, made once and reused.
#
#   wine32-chroot.sh ensure        make the chroot or finish it (scripts/setup.sh)
#   wine32-chroot.sh check         exit 0 when it is ready; 77 when this
#                                  machine cannot run 32-bit code at all; else
#                                  fail with a message that names the fix
#   wine32-chroot.sh run [--user UID:GID] -- COMMAND [ARG...]
#                                  run COMMAND inside it, in the caller's
#                                  folder, with the caller's environment
#
# Every use happens in a mount namespace of its own (unshare): /proc, /sys,
# /dev, /dev/pts and /dev/shm are bound into the chroot there, with the host's
# /tmp (test prefixes, the X server's socket in /tmp/.X11-unix) and the clone
# at the same paths. The kernel drops these mounts when the last process of
# the namespace ends, on every exit path, and concurrent users never share or
# unmount each other's: the host's mount table never holds any of them.
# Folders beyond /tmp and the clone are bound when named in
# CORVANE_WINE32_BINDS (colon separated).
#
# The chroot's place: CORVANE_SID_CHROOT, default /var/cache/corvane/sid-wine.
set -Eeuo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly REPO
. "$REPO/scripts/debian-mirror.sh"

ROOT=${CORVANE_SID_CHROOT:-/var/cache/corvane/sid-wine}
readonly ROOT
readonly LOADER=/usr/lib/x86_64-linux-gnu/wine/wine
readonly SERVER=/usr/lib/x86_64-linux-gnu/wine/wineserver
readonly STAMP=$ROOT/.corvane-ready

# What the chroot holds beyond minbase, one set per line. Wine loads the X
# client libraries, GnuTLS and D-Bus at run time without depending on them.
readonly CHROOT_PACKAGES=(
  wine wine64 libwine
  libxrender1 libxcursor1 libxi6 libxrandr2 libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1
  libgnutls30t64 libdbus-1-3
  locales fonts-wqy-zenhei fontconfig
)

# The archive's Release file is past its date on a dated snapshot; recommends
# would pull in hundreds of megabytes Wine does not need here.
readonly APT_CONF='Acquire::Check-Valid-Until "false";
APT::Install-Recommends "false";
APT::Install-Suggests "false";
Dpkg::Use-Pty "false";'

# Prints an error and exits.
die() {
  echo "wine32-chroot: error: $*" >&2
  exit 1
}

# Prints what the stamp of a finished chroot holds: the package sets it was made with.
stamp_text() {
  printf '%s\n' "${CHROOT_PACKAGES[@]}"
}

# Fails with a message that names the fix unless the chroot is complete and current.
check_ready() {
  [[ -d $ROOT ]] || die "no 32-bit Wine: $ROOT does not exist (run scripts/setup.sh as root)"
  [[ -f $STAMP ]] || die "no 32-bit Wine: $ROOT is not finished (run scripts/setup.sh as root)"
  [[ "$(cat "$STAMP")" == "$(stamp_text)" ]] \
    || die "the 32-bit Wine in $ROOT lacks packages this checkout needs (run scripts/setup.sh as root)"
  [[ -x $ROOT$LOADER && -x $ROOT$SERVER ]] || die "no Wine loader in $ROOT$LOADER (run scripts/setup.sh as root)"
  [[ -f $ROOT/usr/lib/x86_64-linux-gnu/wine/i386-windows/ntdll.dll ]] \
    || die "the Wine in $ROOT has no i386-windows DLLs: it cannot run 32-bit programs"
}

# Succeeds when this machine lets a process run 32-bit x86 code (scripts/cpu32-probe.c).
kernel_runs_32bit() {
  local scratch status=0
  command -v gcc >/dev/null || die "gcc is missing (run scripts/setup.sh as root)"
  scratch=$(mktemp -d /tmp/corvane-cpu32.XXXXXX)
  gcc -O1 -no-pie -o "$scratch/probe" "$REPO/scripts/cpu32-probe.c" || { rm -rf "$scratch"; die "cannot build scripts/cpu32-probe.c"; }
  # A shell of its own reports the probe's crash, into /dev/null.
  status=$(bash -c '"$1" >/dev/null 2>&1; echo $?' probe "$scratch/probe" 2>/dev/null)
  rm -rf "$scratch"
  return "$status"
}

# Explains that this machine cannot run 32-bit code, whatever Wine is installed.
explain_no_32bit() {
  echo "wine32-chroot: this machine's kernel does not run 32-bit x86 code (scripts/cpu32-probe.c:" \
    "a far return into the 32-bit code segment and int 0x80 both fault), so no Wine can run" \
    "the 32-bit CorvaneSetup.exe here" >&2
}

# Runs COMMAND inside the chroot at DIR in a private mount namespace (see the head of this file).
# usage: in_chroot DIR USERSPEC COMMAND...   (USERSPEC empty: root)
# With IN_CHROOT_EXEC=1 this shell becomes the command (signals reach it).
in_chroot() {
  local dir=$1 userspec=$2 how=""
  shift 2
  [[ ${IN_CHROOT_EXEC:-0} == 1 ]] && how=exec
  local binds=/tmp:$REPO${CORVANE_WINE32_BINDS:+:$CORVANE_WINE32_BINDS}
  # The inner script runs in the new namespace: mounts made there vanish with it.
  # shellcheck disable=SC2016
  $how unshare --mount --propagation slave -- /bin/bash -c '
    set -eu
    root=$1 userspec=$2 binds=$3 cwd=$4
    shift 4
    mount --bind /proc "$root/proc"
    mount --bind /sys "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount --bind /dev/shm "$root/dev/shm"
    IFS=: read -r -a dirs <<<"$binds"
    for d in "${dirs[@]}"; do
      [ -n "$d" ] && [ -d "$d" ] || continue
      mkdir -p "$root$d"
      mount --rbind "$d" "$root$d"
    done
    [ -d "$root$cwd" ] || cwd=/
    exec chroot ${userspec:+--userspec="$userspec"} "$root" /usr/bin/env --chdir="$cwd" "$@"
  ' inner "$dir" "$userspec" "$binds" "$PWD" "$@"
}

# Runs apt-get inside the chroot DIR, quietly, with its output in LOG.
chroot_apt() {
  local dir=$1 log=$2
  shift 2
  if ! in_chroot "$dir" "" env DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 LC_ALL=C.UTF-8 \
      apt-get -q -y -o DPkg::Lock::Timeout=300 "$@" >"$log" 2>&1 </dev/null; then
    tail -n 30 "$log" >&2
    die "apt-get $* in the chroot $dir failed (log: $log)"
  fi
}

# Installs the package sets, the locale and the loader wrappers into the chroot DIR.
furnish() {
  local dir=$1 log=$2
  printf '%s\n' "$APT_CONF" >"$dir/etc/apt/apt.conf.d/90corvane"
  echo "wine32-chroot: installing Wine 10 and its run-time libraries into $dir"
  chroot_apt "$dir" "$log.update" update
  # shellcheck disable=SC2046
  chroot_apt "$dir" "$log.install" install $(printf '%s\n' "${CHROOT_PACKAGES[@]}")
  echo 'zh_CN.UTF-8 UTF-8' >"$dir/etc/locale.gen"
  in_chroot "$dir" "" locale-gen >"$log.locale" 2>&1 </dev/null \
    || { tail -n 20 "$log.locale" >&2; die "locale-gen in the chroot failed"; }
  # The loader finds its libraries next to its own path: call it through a
  # script, never a symbolic link ("could not exec the wine loader").
  printf '#!/bin/sh\nexec %s "$@"\n' "$LOADER" >"$dir/usr/local/bin/wine"
  printf '#!/bin/sh\nexec %s "$@"\n' "$SERVER" >"$dir/usr/local/bin/wineserver"
  chmod 755 "$dir/usr/local/bin/wine" "$dir/usr/local/bin/wineserver"
  apt_clean "$dir"
}

# Drops the downloaded package files of the chroot DIR (about 400 MB).
apt_clean() {
  rm -f "$1"/var/cache/apt/archives/*.deb
}

# Proves that the chroot DIR's Wine runs a 32-bit Windows program: a fresh
# prefix, the 32-bit cmd.exe, its exit code. Prints Wine's version.
prove_32bit() {
  local dir=$1 log=$2 scratch
  scratch=$(mktemp -d /tmp/corvane-wine32-check.XXXXXX)
  local status=0
  in_chroot "$dir" "" env WINEPREFIX="$scratch/prefix" WINEDEBUG=-all LANG=C.UTF-8 \
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" DISPLAY= \
    /bin/sh -c 'timeout 300 wine wineboot --init && wine "C:\\windows\\syswow64\\cmd.exe" /c exit 7; s=$?; wineserver -k; exit $s' \
    >"$log" 2>&1 </dev/null || status=$?
  rm -rf "$scratch"
  if [[ $status -ne 7 ]]; then
    tail -n 20 "$log" >&2
    die "the Wine in $dir does not run a 32-bit program (C:\\windows\\syswow64\\cmd.exe /c exit 7 gave $status; log: $log)"
  fi
  in_chroot "$dir" "" wine --version 2>/dev/null
}

# Makes the chroot from scratch in ROOT.new and moves it into place when it works.
create() {
  local new=$ROOT.new mirror
  mirror=$(debian_mirror) || die "cannot tell which Debian archive to use"
  if [[ -e $new ]]; then
    has_mounts_below "$new" && die "$new still has mounts; unmount them before it can be made again"
    rm -rf "$new"
  fi
  mkdir -p "$new"
  local log=$ROOT.log
  echo "wine32-chroot: debootstrap sid into $new (about a minute)"
  # In a namespace of its own too: whatever debootstrap mounts goes with it.
  if ! unshare --mount --propagation slave -- \
      debootstrap --variant=minbase sid "$new" "$mirror" >"$log.debootstrap" 2>&1 </dev/null; then
    tail -n 30 "$log.debootstrap" >&2
    die "debootstrap sid failed (log: $log.debootstrap)"
  fi
  furnish "$new" "$log"
  echo "wine32-chroot: checking that it runs a 32-bit program"
  local version
  version=$(prove_32bit "$new" "$log.check")
  stamp_text >"$new/.corvane-ready"
  mv "$new" "$ROOT"
  echo "wine32-chroot: ready in $ROOT ($version, $(du -sh "$ROOT" 2>/dev/null | cut -f1))"
}

# Makes the chroot, finishes one whose package sets changed, or leaves a ready one alone.
ensure() {
  [[ $(id -u) -eq 0 ]] || die "run as root (debootstrap, chroot, mounts)"
  if ! kernel_runs_32bit; then
    explain_no_32bit
    echo "wine32-chroot: no chroot made; the 32-bit test layer reports itself skipped on this machine" >&2
    return 0
  fi
  command -v debootstrap >/dev/null || die "debootstrap is not installed (package debootstrap)"
  mkdir -p "$(dirname "$ROOT")"
  exec 8>"$ROOT.lock"
  if ! flock -n 8; then
    echo "wine32-chroot: waiting for another run on $ROOT"
    flock 8
  fi
  if [[ -f $STAMP ]]; then
    if [[ "$(cat "$STAMP")" != "$(stamp_text)" ]]; then
      echo "wine32-chroot: the package sets changed; updating $ROOT"
      furnish "$ROOT" "$ROOT.log"
      stamp_text >"$STAMP"
    fi
    check_ready
    echo "wine32-chroot: ready in $ROOT ($(in_chroot "$ROOT" "" wine --version 2>/dev/null))"
    return
  fi
  if [[ -e $ROOT ]]; then
    # A chroot without a stamp is a leftover of an older layout or a crash.
    has_mounts_below "$ROOT" && die "$ROOT is unfinished and still has mounts; unmount them first"
    echo "wine32-chroot: removing the unfinished $ROOT"
    rm -rf "$ROOT"
  fi
  create
  check_ready
}

main() {
  local command=${1:-}
  shift || true
  case $command in
    ensure) ensure ;;
    check)
      if ! kernel_runs_32bit; then
        explain_no_32bit
        exit 77
      fi
      check_ready
      ;;
    run)
      local userspec=""
      while [[ $# -gt 0 ]]; do
        case $1 in
          --user) userspec=$2; shift 2 ;;
          --) shift; break ;;
          *) break ;;
        esac
      done
      [[ $# -gt 0 ]] || die "run: no command given"
      [[ $(id -u) -eq 0 ]] || die "run: must be started as root (it mounts in a namespace of its own); use --user to drop to an ordinary user"
      check_ready
      IN_CHROOT_EXEC=1 in_chroot "$ROOT" "$userspec" "$@"
      ;;
    *) die "usage: $0 ensure | check | run [--user UID:GID] -- COMMAND [ARG...]" ;;
  esac
}

main "$@"
