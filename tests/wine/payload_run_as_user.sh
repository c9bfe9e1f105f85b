#!/usr/bin/env bash
# Runs one Windows test program under the Wine of its build (CORVANE_WINE_ARCH,
# see tests/lib/wine-env.sh) as an ordinary user, in a copy of
# the template prefix that this user owns, with drive T: a 64 KiB tmpfs (a
# disk that fills up). Root would write read-only files anyway, since it
# ignores the permission bits that stand for the read-only attribute.
# Must be started as root; passes the program's exit code on.
# usage: payload_run_as_user.sh TEMPLATE PROGRAM.exe
set -uo pipefail
template=$1
program=$2
. "$(dirname "$0")/../lib/wine-env.sh"
wine_require
user=corvanewine

# One ordinary user for these tests, made on first use.
(
  flock 9
  id -u "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
) 9>/tmp/corvane-wine-user.lock || { echo "cannot create the user $user" >&2; exit 1; }

work=$(mktemp -d /tmp/corvane-wine-user.XXXXXX)
chmod 755 "$work"
prefix=$work/prefix
full=$work/full
cleanup() {
  wine_as_user "$user" WINEPREFIX="$prefix" "$WINESERVER" -k 2>/dev/null || true
  wine_as_user "$user" WINEPREFIX="$prefix" "$WINESERVER" -w 2>/dev/null || true
  mountpoint -q "$full" && umount "$full"
  mountpoint -q "$prefix" && umount "$prefix"
  rm -rf "$work"
}
trap cleanup EXIT

# The user's copy: an overlay whose files change owner without being copied
# (metacopy), and the user owns all of it. In the 32-bit Wine's user namespace
# overlay has no metacopy: there the user owns the folders and the registry
# files, so that it can make and replace files anywhere, without 1.3 GB of
# copies. Else a full copy.
mkdir -p "$prefix" "$work/upper" "$work/overlay-work"
layers="lowerdir=$template,upperdir=$work/upper,workdir=$work/overlay-work"
if mount -t overlay overlay -o "$layers,metacopy=on" "$prefix" 2>/dev/null; then
  chown -R "$user" "$prefix"
elif mount -t overlay overlay -o "$layers,userxattr" "$prefix" 2>/dev/null; then
  find "$prefix" -type d -exec chown "$user" {} +
  find "$prefix" -maxdepth 1 -type f -exec chown "$user" {} +
else
  cp -a "$template/." "$prefix/"
  chown -R "$user" "$prefix"
fi
rm -f "$prefix/wineserver"

mkdir -p "$full"
mount -t tmpfs -o size=64k,mode=0755 tmpfs "$full" || { echo "cannot mount a tmpfs for drive T:" >&2; exit 1; }
chown "$user" "$full"
ln -sfn "$full" "$prefix/dosdevices/t:"

# The user must reach the program: a clone under /root (mode 700) is out of
# its reach, so it runs a copy in this world-readable folder.
cp "$program" "$work/$(basename "$program")"
chmod 755 "$work/$(basename "$program")"
cd "$work"
wine_as_user "$user" WINEPREFIX="$prefix" HOME="$(getent passwd "$user" | cut -d: -f6)" \
  timeout 300 "$WINE" "$work/$(basename "$program")"
