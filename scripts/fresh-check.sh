#!/usr/bin/env bash
# Proves the README's two commands on a fresh machine: a new Debian 12 chroot
# made by debootstrap from this machine's own apt sources, with nothing in it
# but what the project installs. A clone of this repository's committed HEAD
# goes to /root/src in it (/root is mode 700 there, as on a real machine), with
# a copy of ../shared beside it when there is one; then, as root with a clean
# environment, `bash scripts/run.sh` and `bash scripts/test.sh` run there, and
# the wall time of each is printed. What the check itself needs (debootstrap,
# git) it installs first, waiting for a scripts/setup.sh that may be running
# beside it (CI starts both at once on a brand-new machine).
#
# Everything is mounted inside a mount namespace of its own (unshare), so the
# kernel unmounts it all when the check ends, whichever way it ends; the
# chroot is deleted only when no mount is left below it. Each command runs
# with the new system as its root by pivot_root, not chroot: a process in a
# chroot may not make user namespaces, which the 32-bit Wine's runs need.
#
# usage: scripts/fresh-check.sh [COMMAND...]
#   (as root; COMMANDs are scripts of the clone run with bash, by default
#   scripts/run.sh and scripts/test.sh; `.ci/run` proves CI on a fresh machine;
#   CORVANE_FRESH_KEEP=1 keeps the new system)
set -Eeuo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly REPO
. "$REPO/scripts/debian-mirror.sh"
. "$REPO/scripts/apt-retry.sh"

# Prints an error and exits.
die() {
  echo "fresh-check: error: $*" >&2
  exit 1
}

# Prints the seconds since START (from $SECONDS) as minutes and seconds.
took() {
  local s=$((SECONDS - $1))
  printf '%dm%02ds' $((s / 60)) $((s % 60))
}

# Removes the check's folder unless something is still mounted below it.
cleanup() {
  local status=$?
  if [[ -n ${WORK:-} && -d $WORK ]]; then
    if has_mounts_below "$WORK"; then
      echo "fresh-check: mounts are left below $WORK; not deleting it" >&2
    elif [[ ${CORVANE_FRESH_KEEP:-0} == 1 ]]; then
      echo "fresh-check: keeping $WORK"
    else
      rm -rf "$WORK"
    fi
  fi
  exit "$status"
}

# The part that runs in the private mount namespace: makes the new system,
# puts the clone in it and runs both commands there.
inside() {
  local fs=$WORK/fs mirror start
  mirror=$(debian_mirror) || die "cannot tell which Debian archive to use"
  start=$SECONDS
  echo "fresh-check: debootstrap bookworm into $fs"
  debootstrap --variant=minbase bookworm "$fs" "$mirror" >"$WORK/debootstrap.log" 2>&1 </dev/null \
    || { tail -n 30 "$WORK/debootstrap.log" >&2; die "debootstrap failed (log: $WORK/debootstrap.log)"; }
  # debootstrap leaves its own mounts in place on some paths; start clean.
  umount -R "$fs/proc" "$fs/sys" 2>/dev/null || true
  echo "fresh-check: fresh Debian 12 in $(took "$start")"

  # The machine's own apt sources, as a freshly installed system has them.
  rm -f "$fs/etc/apt/sources.list"
  mkdir -p "$fs/etc/apt/sources.list.d"
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    cp /etc/apt/sources.list.d/debian.sources "$fs/etc/apt/sources.list.d/"
  else
    cp /etc/apt/sources.list "$fs/etc/apt/sources.list"
  fi
  # A dated archive snapshot's Release files are past their date.
  echo 'Acquire::Check-Valid-Until "false";' >"$fs/etc/apt/apt.conf.d/90corvane-fresh"

  git clone --quiet --no-hardlinks "$REPO" "$fs/root/src" || die "git clone of $REPO failed"
  if [[ -d $REPO/../shared ]]; then
    cp -a "$REPO/../shared" "$fs/root/shared"
  fi
  chmod 700 "$fs/root"

  local command failed=0
  for command in "${COMMANDS[@]}"; do
    echo "fresh-check: bash $command"
    start=$SECONDS
    if unshare --mount --propagation private -- "$REPO/scripts/fresh-check.sh" --as-root "$fs" "$command" </dev/null; then
      echo "fresh-check: bash $command passed in $(took "$start")"
    else
      echo "fresh-check: bash $command FAILED after $(took "$start")"
      failed=1
    fi
  done
  return "$failed"
}

# Runs `bash COMMAND` in the clone with the new system FS as the root of this
# (private) mount namespace, as root with a clean environment.
as_root() {
  local fs=$1 command=$2
  mount --bind "$fs" "$fs"
  mount --bind /proc "$fs/proc"
  mount --bind /sys "$fs/sys"
  mount --bind /dev "$fs/dev"
  mount --bind /dev/pts "$fs/dev/pts"
  mount --bind /dev/shm "$fs/dev/shm"
  cd "$fs"
  mkdir -p .old-root
  pivot_root . .old-root
  umount -l /.old-root
  rmdir /.old-root
  cd /
  exec /usr/bin/env -i HOME=/root LOGNAME=root USER=root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /root/src && bash $command"
}

# Installs what the check itself needs and this machine lacks.
need_tools() {
  local missing=()
  command -v debootstrap >/dev/null || missing+=(debootstrap)
  command -v git >/dev/null || missing+=(git)
  ((${#missing[@]} > 0)) || return 0
  echo "fresh-check: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # A brand-new machine may have no package lists yet.
  apt_get_waiting install "${missing[@]}" \
    || { apt_get_waiting update && apt_get_waiting install "${missing[@]}"; } \
    || die "cannot install ${missing[*]} (apt-get install ${missing[*]})"
}

main() {
  [[ $(id -u) -eq 0 ]] || die "run as root (debootstrap, chroot, mounts)"
  command -v unshare >/dev/null || die "unshare is missing (package util-linux)"
  need_tools
  WORK=$(mktemp -d /var/tmp/corvane-fresh.XXXXXX)
  export WORK
  trap cleanup EXIT
  trap 'exit 143' TERM INT
  local start=$SECONDS status=0
  # A mount namespace of its own: what is mounted in there goes with it.
  unshare --mount --propagation private -- "$REPO/scripts/fresh-check.sh" --inside "${COMMANDS[@]}" || status=$?
  echo "fresh-check: total $(took "$start")"
  return "$status"
}

case ${1:-} in
  --inside) shift; COMMANDS=("$@"); inside ;;
  --as-root) as_root "$2" "$3" ;;
  *)
    COMMANDS=("$@")
    ((${#COMMANDS[@]} > 0)) || COMMANDS=(scripts/run.sh scripts/test.sh)
    main
    ;;
esac
