#!/usr/bin/env bash
# The Wine that runs the 32-bit product on machines whose kernel runs no 32-bit
# x86 code: Debian 12's own Wine 8 (wine, wine64, wine32:i386) in a Debian 12
# tree of its own, whose 32-bit Linux processes run under qemu's user-mode
# i386 emulator; the 64-bit half (wineserver, services) runs natively.
#
#   wine32.sh ensure       make the cache or bring it up to date (scripts/setup.sh)
#   wine32.sh check        exit 0 (and print the versions) when the cache is
#                          complete and current; else fail with a message
#                          that names the fix
#   wine32.sh run [--display] [--bind DIR]... [--timeout SECONDS] -- COMMAND [ARG...]
#                          run COMMAND in the tree (see below) in the caller's
#                          folder, with the caller's environment, and pass its
#                          exit code on
#
# The cache (CORVANE_WINE32_CACHE, default /var/cache/corvane/wine32) holds,
# made once per machine from the archive the machine's own apt sources name:
#   tree/         debootstrap bookworm with the i386 architecture added inside
#                 it (never on the host) and TREE_PACKAGES below, the
#                 zh_CN.UTF-8 locale, and a baked template prefix at
#                 /opt/corvane/template (tests/lib/make-wine-template.sh);
#   qemu-i386     the static emulator out of Debian 13's qemu-user package,
#                 fetched with apt into a private apt state (apt-trixie/) and
#                 unpacked; nothing of Debian 13 is installed anywhere.
#
# Every run gets fresh user, mount, pid and network namespaces (unshare). In
# them: the user namespace's own binfmt_misc (Linux 6.7 and later) sends i386
# ELF files to qemu-i386, so nothing is registered on the host; the tree is
# mounted read-only under an overlay whose upper layer is a tmpfs, so every
# run starts from the same tree and prefix and writes nothing to the cache;
# /tmp is a tmpfs of the run's own (test prefixes, the wineserver's socket, an
# Xvfb of the run's own, unreachable from other runs in its network
# namespace); the clone, and every DIR given with --bind, are bound in at
# their own paths. --display binds the host's /tmp/.X11-unix (and the folder
# of $XAUTHORITY) so that the run's programs show on the caller's $DISPLAY:
# a socket file works across network namespaces, an abstract one does not.
#
# A test script runs whole in one run, so its wineserver -p, the programs and
# reg.exe calls of one test share one wineserver. The run's namespace init
# ends the run when COMMAND ends, when --timeout passes (an in-namespace
# timeout --foreground) or when the caller goes away in any way, SIGKILL
# included (it holds the write end of a pipe the init watches); the caller
# also kills the init on EXIT, INT and TERM. The pid namespace dies with its
# init, the mounts with the last process: nothing of a run outlives it.
# Every run holds the cache's lock ($CACHE.lock) shared; ensure changes the
# cache only while it holds the lock alone.
set -Eeuo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly REPO
. "$REPO/scripts/debian-mirror.sh"

CACHE=${CORVANE_WINE32_CACHE:-/var/cache/corvane/wine32}
readonly CACHE
# The tree a run uses: the cache's, or the one being made (internal).
TREE=${CORVANE_WINE32_TREE:-$CACHE/tree}
readonly QEMU=$CACHE/qemu-i386
readonly TREE_STAMP=.corvane-tree
readonly TEMPLATE_STAMP=.corvane-template
# The baked prefix, as the tree's programs see it (tests/lib/wine-env.sh and
# tests/lib/wine_tests.cmake name the same place).
readonly TEMPLATE=/opt/corvane/template
readonly TEMPLATE_MAKER=$REPO/tests/lib/make-wine-template.sh
# The place where each run mounts its tmpfs; always empty on disk.
readonly MOUNT_POINT=$CACHE/mnt

# The emulator: Debian 13's qemu 10 starts a 32-bit Wine process in about
# 0.25 s where Debian 12's qemu 7.2 takes about a minute. Pinned to the
# version verified with the product. To move it: list what the archive offers
# (`scripts/wine32.sh ensure` prints it when the pin is gone), set
# QEMU_VERSION, run scripts/setup.sh and then scripts/test.sh.
readonly QEMU_SUITE=trixie
readonly QEMU_PACKAGE=qemu-user
readonly QEMU_VERSION=1:10.0.13+ds-0+deb13u1

# What the tree holds beyond minbase. libwine only recommends the X, TLS and
# D-Bus libraries it loads at run time: they are named, for both halves, so
# that the 32-bit programs draw text like the 64-bit ones. Xvfb, xdotool,
# ImageMagick, Python and procps serve the test scripts that run inside.
readonly TREE_PACKAGES=(
  wine wine64 libwine fonts-wine wine32:i386 libwine:i386
  libxrender1 libxcursor1 libxi6 libxrandr2 libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1
  libgnutls30 libdbus-1-3
  libxrender1:i386 libxcursor1:i386 libxi6:i386 libxrandr2:i386 libxinerama1:i386
  libxcomposite1:i386 libxfixes3:i386 libxxf86vm1:i386 libgnutls30:i386 libdbus-1-3:i386
  locales fonts-wqy-zenhei fonts-liberation fontconfig
  xvfb xdotool imagemagick python3 procps
)
readonly APT_CONF='APT::Install-Recommends "false";
APT::Install-Suggests "false";
Acquire::Check-Valid-Until "false";
Dpkg::Use-Pty "false";'

# binfmt_misc's entry for i386 ELF executables and shared objects (class 32,
# little endian, type EXEC or DYN, machine 3); F opens the emulator now, so
# it need not be visible inside the tree.
readonly BINFMT_I386=':corvane-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
# uid and gid map of every run's user namespace: the identity over the
# ordinary range, so that files and users (corvanewine) keep their ids.
readonly ID_MAP='0 0 65536'

# Prints an error and exits.
die() {
  echo "wine32: error: $*" >&2
  exit 1
}

# Prints what the tree's stamp holds: everything the tree was made from.
tree_stamp_text() {
  echo "bookworm tree, packages:"
  printf '%s\n' "${TREE_PACKAGES[@]}"
  echo "emulator: $QEMU_PACKAGE $QEMU_VERSION ($QEMU_SUITE)"
}

# Prints what the template's stamp holds: the maker's hash.
template_stamp_text() {
  sha256sum <"$TEMPLATE_MAKER" | cut -d' ' -f1
}

# Fails with a message that names the fix unless the cache is complete and current.
check_ready() {
  local fix="run scripts/setup.sh as root"
  [[ -d $TREE ]] || die "no 32-bit Wine: $TREE does not exist ($fix)"
  [[ -f $TREE/$TREE_STAMP ]] || die "no 32-bit Wine: $TREE is not finished ($fix)"
  [[ "$(cat "$TREE/$TREE_STAMP")" == "$(tree_stamp_text)" ]] \
    || die "the 32-bit Wine in $TREE was made from other packages than this checkout names ($fix)"
  [[ -x $QEMU ]] || die "no emulator at $QEMU ($fix)"
  [[ -x $TREE/usr/lib/wine/wine && -x $TREE/usr/lib/wine/wine64 ]] \
    || die "$TREE lacks Wine's loaders ($fix)"
  [[ -f $TREE$TEMPLATE/$TEMPLATE_STAMP && -f $TREE$TEMPLATE/system.reg ]] \
    || die "$TREE has no baked prefix at $TEMPLATE ($fix)"
  [[ "$(cat "$TREE$TEMPLATE/$TEMPLATE_STAMP")" == "$(template_stamp_text)" ]] \
    || die "the baked prefix in $TREE is older than tests/lib/make-wine-template.sh ($fix)"
  [[ -d $MOUNT_POINT ]] || die "$MOUNT_POINT is missing ($fix)"
}

# ---- Runs -------------------------------------------------------------------

# The caller's side of a run (see the head of this file). Sets RUN_STATUS.
# usage: run_in_namespace MODE NET DISPLAY TIMEOUT BINDS -- COMMAND...
#   MODE: overlay (a clean tree) or write (the tree itself, for making it);
#   NET: own (a network namespace of its own) or host (apt needs the network);
#   DISPLAY: 1 binds the host's X sockets; BINDS: colon-separated folders.
run_in_namespace() {
  local mode=$1 net=$2 display=$3 timeout=$4 binds=$5
  shift 6
  local scratch life unshare_pid init_pid=""
  scratch=$(mktemp -d /tmp/corvane-wine32-run.XXXXXX)
  life=$scratch/life
  mkfifo -m 600 "$life"
  local flags=(--user --mount --pid --fork)
  [[ $net == own ]] && flags+=(--net)
  # The child gets no copy of the pipe's write end: only this shell holds it.
  # (An explicit stdin: a background command would get /dev/null.)
  unshare "${flags[@]}" -- /bin/bash "$REPO/scripts/wine32.sh" __init \
    "$life" "$mode" "$display" "$timeout" "$binds" "$PWD" "$@" 0<&0 7>&- &
  unshare_pid=$!
  # Kills the namespace's init (and with it everything of the run).
  stop_run() {
    if [[ -n $init_pid ]]; then kill -KILL "$init_pid" 2>/dev/null || true; fi
    if [[ -n $unshare_pid ]]; then kill -KILL "$unshare_pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
  }
  trap 'stop_run' EXIT
  trap 'stop_run; exit 130' INT
  trap 'stop_run; exit 143' TERM
  # The map can be written once unshare is in its user namespace.
  local own_ns tries=0
  own_ns=$(readlink /proc/self/ns/user)
  while [[ $(readlink "/proc/$unshare_pid/ns/user" 2>/dev/null || echo "$own_ns") == "$own_ns" ]]; do
    kill -0 "$unshare_pid" 2>/dev/null || die "unshare could not make the run's namespaces"
    ((++tries < 1000)) || die "unshare did not enter a user namespace within 10 s"
    sleep 0.01
  done
  echo "$ID_MAP" >"/proc/$unshare_pid/uid_map"
  echo "$ID_MAP" >"/proc/$unshare_pid/gid_map"
  # Opening the pipe waits for the init to open its end; the line lets it go on.
  exec 7>"$life"
  echo go >&7
  init_pid=$(cat "/proc/$unshare_pid/task/$unshare_pid/children" 2>/dev/null || true)
  init_pid=${init_pid%% *}
  RUN_STATUS=0
  wait "$unshare_pid" || RUN_STATUS=$?
  unshare_pid=""
  exec 7>&-
  stop_run
  trap - EXIT INT TERM
}

# The run's namespace init (pid 1 of its pid namespace): mounts the run's
# world, starts COMMAND in it and ends with it, or when the caller is gone.
# usage: namespace_init LIFE MODE DISPLAY TIMEOUT BINDS CWD COMMAND...
namespace_init() {
  local life=$1 mode=$2 display=$3 timeout=$4 binds=$5 cwd=$6
  shift 6
  exec 3<"$life"
  local go=""
  read -r go <&3 || true
  [[ $go == go ]] || exit 125
  [[ $(id -u) -eq 0 ]] || die "the run's user namespace has no root (uid map not written)"
  mount -t tmpfs -o mode=755 corvane-run "$MOUNT_POINT" || die "cannot mount a tmpfs on $MOUNT_POINT"
  local root=$MOUNT_POINT/root
  mkdir "$root" "$MOUNT_POINT/upper" "$MOUNT_POINT/work"
  if [[ $mode == write ]]; then
    mount --bind "$TREE" "$root"
  else
    mount -t overlay overlay \
      -o "userxattr,lowerdir=$TREE,upperdir=$MOUNT_POINT/upper,workdir=$MOUNT_POINT/work" "$root" \
      || die "cannot mount an overlay over $TREE in a user namespace (needs overlay's userxattr)"
  fi
  mount -t proc proc "$root/proc"
  mount -t binfmt_misc binfmt_misc "$root/proc/sys/fs/binfmt_misc" \
    || die "this kernel gives a user namespace no binfmt_misc of its own (Linux 6.7 or later does)"
  printf '%s:%s:F\n' "$BINFMT_I386" "$QEMU" >"$root/proc/sys/fs/binfmt_misc/register" \
    || die "cannot register $QEMU for i386 programs in the run's binfmt_misc"
  mount -t sysfs sysfs "$root/sys" 2>/dev/null || mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
  mount -t tmpfs -o mode=1777 tmp "$root/tmp"
  mkdir -m 1777 "$root/tmp/.X11-unix"
  if [[ $display == 1 ]]; then
    [[ -d /tmp/.X11-unix ]] || die "no /tmp/.X11-unix on this machine: no X server for --display"
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  fi
  if [[ $mode == write && -f /etc/resolv.conf ]]; then cp /etc/resolv.conf "$root/etc/resolv.conf"; fi
  local dir dirs
  IFS=: read -r -a dirs <<<"$REPO:$binds"
  for dir in "${dirs[@]}"; do
    [[ -n $dir ]] || continue
    [[ -d $dir ]] || die "cannot bind $dir into the run: no such folder"
    mkdir -p "$root$dir"
    mount --rbind "$dir" "$root$dir"
  done
  [[ -d $root$cwd ]] || cwd=/
  local run=(chroot "$root" /usr/bin/env --chdir="$cwd")
  [[ $display == 1 ]] || run+=(--unset=DISPLAY --unset=XAUTHORITY)
  run+=(CORVANE_WINE32_INSIDE=1)
  [[ -n $timeout ]] && run=(timeout --foreground --kill-after=10 "$timeout" "${run[@]}")
  "${run[@]}" "$@" 0<&0 3<&- &
  local command_pid=$! watch_pid status=0
  # The caller's end of the pipe closes however it ends: then so does this run.
  cat <&3 >/dev/null &
  watch_pid=$!
  exec 3<&-
  wait -n "$command_pid" "$watch_pid" || status=$?
  if kill -0 "$command_pid" 2>/dev/null; then
    echo "wine32: the caller went away; ending the run" >&2
    rm -rf "$(dirname "$life")"  # its scratch folder, which it had no time to remove
    exit 137
  fi
  wait "$command_pid" || status=$?
  exit "$status"
}

# ---- Making the cache ---------------------------------------------------------

# Runs apt-get with the private configuration in DIR (Debian 13's lists).
private_apt() {
  local dir=$1
  shift
  apt-get -q -o Dir::Etc::SourceList="$dir/sources.sources" -o Dir::Etc::SourceParts=- \
    -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" \
    -o APT::Sandbox::User=root -o Acquire::Check-Valid-Until=false "$@"
}

# Writes the machine's own debian.sources with its suites moved to SUITE.
suite_sources() {
  local suite=$1
  [[ -f /etc/apt/sources.list.d/debian.sources ]] \
    || die "no /etc/apt/sources.list.d/debian.sources to take the archive from"
  sed -E "/^Suites:/ s/\\bbookworm(-[a-z]+)?\\b/${suite}\\1/g" /etc/apt/sources.list.d/debian.sources
}

# Fetches the pinned qemu-user of Debian 13 into a private apt state and
# unpacks qemu-i386 from it into the cache; installs nothing.
fetch_qemu() {
  local dir=$CACHE/apt-$QEMU_SUITE log=$CACHE/apt-$QEMU_SUITE.log
  rm -rf "$dir"
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/deb"
  suite_sources "$QEMU_SUITE" >"$dir/sources.sources"
  echo "wine32: fetching $QEMU_PACKAGE $QEMU_VERSION from Debian 13 into $dir"
  private_apt "$dir" update >"$log" 2>&1 </dev/null \
    || { tail -n 20 "$log" >&2; die "apt-get update for $QEMU_SUITE failed (log: $log)"; }
  if ! (cd "$dir/deb" && private_apt "$dir" download "$QEMU_PACKAGE=$QEMU_VERSION") >>"$log" 2>&1 </dev/null; then
    echo "wine32: the archive offers:" >&2
    private_apt "$dir" policy "$QEMU_PACKAGE" 2>/dev/null | sed -n '/Version table/,$p' >&2 || true
    die "cannot download $QEMU_PACKAGE $QEMU_VERSION; move QEMU_VERSION in scripts/wine32.sh to an offered version (log: $log)"
  fi
  local deb
  deb=$(ls "$dir"/deb/*.deb)
  dpkg-deb --fsys-tarfile "$deb" | tar -x -O ./usr/bin/qemu-i386 >"$QEMU.new" \
    || die "$deb holds no usr/bin/qemu-i386"
  chmod 755 "$QEMU.new"
  # A dynamic emulator could not be opened at registration in every run.
  if readelf -l "$QEMU.new" | grep -q 'Requesting program interpreter'; then
    die "qemu-i386 of $deb is not static"
  fi
  mv "$QEMU.new" "$QEMU"
  rm -rf "$dir"
  echo "wine32: $("$QEMU" --version | head -n 1)"
}

# Runs COMMAND in the tree being made, writable, with the machine's network.
in_new_tree() {
  RUN_STATUS=0
  CORVANE_WINE32_TREE=$TREE run_in_namespace write host 0 "" "" -- "$@"
  return "$RUN_STATUS"
}

# Makes a Debian 12 tree with TREE_PACKAGES in TREE (from scratch).
make_tree() {
  local log=$CACHE/tree.log mirror
  mirror=$(debian_mirror) || die "cannot tell which Debian archive to use"
  rm -rf "$TREE"
  mkdir -p "$TREE"
  echo "wine32: debootstrap bookworm into $TREE (about a minute)"
  # In a mount namespace of its own: whatever debootstrap mounts goes with it.
  if ! unshare --mount --propagation private -- \
      debootstrap --variant=minbase bookworm "$TREE" "$mirror" >"$log.debootstrap" 2>&1 </dev/null; then
    tail -n 30 "$log.debootstrap" >&2
    die "debootstrap bookworm failed (log: $log.debootstrap)"
  fi
  # The machine's own apt sources (updates and security too), as on the host.
  rm -f "$TREE/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/debian.sources "$TREE/etc/apt/sources.list.d/"
  printf '%s\n' "$APT_CONF" >"$TREE/etc/apt/apt.conf.d/90corvane"
  echo 'zh_CN.UTF-8 UTF-8' >"$TREE/etc/locale.gen"
  echo "wine32: installing Wine 8 (both halves), fonts and the test tools into $TREE"
  # Inside a run: the i386 packages' own scripts run their programs emulated.
  if ! in_new_tree /bin/sh -c '
      set -e
      export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 LC_ALL=C.UTF-8
      dpkg --add-architecture i386
      apt-get -q -y -o APT::Sandbox::User=root update
      apt-get -q -y -o APT::Sandbox::User=root install "$@"
      locale-gen
      apt-get clean
      rm -rf /var/lib/apt/lists/*' packages "${TREE_PACKAGES[@]}" >"$log.packages" 2>&1 </dev/null; then
    tail -n 30 "$log.packages" >&2
    die "installing the packages into $TREE failed (log: $log.packages)"
  fi
  tree_stamp_text >"$TREE/$TREE_STAMP"
}

# Bakes the template prefix into the tree (make-wine-template.sh, run inside).
bake_template() {
  local log=$CACHE/template.log
  echo "wine32: baking the template prefix $TEMPLATE into $TREE"
  rm -rf "${TREE:?}$TEMPLATE"
  mkdir -p "$TREE$(dirname "$TEMPLATE")"
  RUN_STATUS=0
  CORVANE_WINE32_TREE=$TREE run_in_namespace write own 0 600 "" -- \
    env CORVANE_WINE_ARCH=win32 /bin/bash "$TEMPLATE_MAKER" "$TEMPLATE" >"$log" 2>&1 </dev/null
  if [[ $RUN_STATUS -ne 0 ]]; then
    tail -n 20 "$log" >&2
    die "baking the template prefix failed (log: $log)"
  fi
  template_stamp_text >"$TREE$TEMPLATE/$TEMPLATE_STAMP"
}

# Makes the cache, brings a stale one up to date, or leaves a current one alone.
ensure() {
  [[ $(id -u) -eq 0 ]] || die "run as root (debootstrap, namespaces, mounts)"
  local tool
  for tool in debootstrap unshare dpkg-deb readelf; do
    command -v "$tool" >/dev/null || die "$tool is missing (run scripts/setup.sh as root)"
  done
  mkdir -p "$CACHE" "$MOUNT_POINT"
  # The Wine 10 chroot of earlier checkouts is no longer used (2.4 GB).
  local old=$(dirname "$CACHE")/sid-wine
  if [[ -d $old ]] && ! has_mounts_below "$old"; then
    echo "wine32: removing $old, the unused Wine of earlier checkouts"
    rm -rf "$old" "$old.lock" "$old".log*
  fi
  if (check_ready) 2>/dev/null && qemu_current; then
    echo "wine32: ready in $CACHE"
    return
  fi
  # Runs hold the lock shared while they use the tree: it changes only when none does.
  exec 8>"$CACHE.lock"
  if ! flock -n 8; then
    echo "wine32: waiting for the runs of $CACHE (and any other scripts/wine32.sh ensure) to end"
    flock 8
  fi
  local start=$SECONDS
  qemu_current || fetch_qemu
  if [[ "$(cat "$TREE/$TREE_STAMP" 2>/dev/null)" != "$(tree_stamp_text)" ]]; then
    make_tree
  fi
  if [[ "$(cat "$TREE$TEMPLATE/$TEMPLATE_STAMP" 2>/dev/null)" != "$(template_stamp_text)" ]]; then
    bake_template
  fi
  check_ready
  echo "wine32: ready in $CACHE after $((SECONDS - start)) s ($(du -sh "$CACHE" 2>/dev/null | cut -f1))"
}

# Succeeds when the emulator in the cache is the pinned version.
qemu_current() {
  [[ -x $QEMU && "$("$QEMU" --version 2>/dev/null | head -n 1)" == *"(Debian $QEMU_VERSION)"* ]]
}

main() {
  local command=${1:-}
  shift || true
  case $command in
    ensure) ensure ;;
    check)
      check_ready
      echo "wine32: ready: wine32:i386 $(dpkg-query --admindir="$TREE/var/lib/dpkg" -W -f='${Version}' wine32:i386)" \
        "in $TREE, $("$QEMU" --version | head -n 1)"
      ;;
    run)
      local display=0 binds="" timeout=""
      while [[ $# -gt 0 ]]; do
        case $1 in
          --display) display=1; shift ;;
          --bind) binds+=${binds:+:}$(cd "$2" && pwd) || die "cannot bind $2: no such folder"; shift 2 ;;
          --timeout) timeout=$2; shift 2 ;;
          --) shift; break ;;
          *) die "run: unknown option $1" ;;
        esac
      done
      [[ $# -gt 0 ]] || die "run: no command given"
      [[ $(id -u) -eq 0 ]] || die "run: start it as root (it maps the ordinary user ids into its namespace)"
      # Held (shared) by every process of the run: ensure changes nothing under it.
      exec 8>"$CACHE.lock"
      if ! flock -s -n 8; then
        echo "wine32: waiting for scripts/wine32.sh ensure to finish $CACHE" >&2
        flock -s 8
      fi
      check_ready
      if [[ $display == 1 ]]; then
        [[ -n ${DISPLAY:-} ]] || die "run --display: no \$DISPLAY"
        [[ -n ${XAUTHORITY:-} ]] && binds+=${binds:+:}$(dirname "$XAUTHORITY")
      fi
      run_in_namespace overlay own "$display" "$timeout" "$binds" -- "$@"
      exit "$RUN_STATUS"
      ;;
    __init) namespace_init "$@" ;;
    *) die "usage: $0 ensure | check | run [--display] [--bind DIR]... [--timeout SECONDS] -- COMMAND [ARG...]" ;;
  esac
}

main "$@"
