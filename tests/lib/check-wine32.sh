#!/usr/bin/env bash
# The fixture of the 32-bit layer (wine32.prefix), run inside the 32-bit
# Wine's tree (scripts/wine32.sh run): proves, before any 32-bit test, that a
# copy of the baked template prefix TEMPLATE works as the tests need it. A
# broken emulator, a missing 32-bit half or a stale prefix fails here, by name.
# usage: check-wine32.sh TEMPLATE
set -uo pipefail
template=$1
export CORVANE_WINE_ARCH=win32
. "$(dirname "$0")/wine-env.sh"
wine_require
failed=0

# fail MESSAGE: reports a failed check.
fail() {
  echo "FAILED: $*"
  failed=1
}

work=$(mktemp -d /tmp/corvane-wine32-check.XXXXXX)
prefix=$work/prefix
trap 'wine_prefix_remove "$prefix"; rm -rf "$work"' EXIT
how=$(wine_prefix_from_template "$template" "$prefix")
[ "$how" = overlay ] || fail "the template was copied ($how), not laid under an overlay: every test would copy 1.3 GB"
export WINEPREFIX=$prefix
"$WINESERVER" -p

# The 32-bit cmd.exe: its exit code comes back only when the emulated 32-bit
# half really runs (Exec format error or a crash give another one).
status=0
timeout 120 "$WINE" 'C:\windows\syswow64\cmd.exe' /c exit 7 >"$work/cmd.log" 2>&1 || status=$?
[ "$status" -eq 7 ] || { cat "$work/cmd.log"; fail "C:\\windows\\syswow64\\cmd.exe /c exit 7 gave $status"; }

# A 32-bit program writes the 32-bit registry view: what it wrote shows under
# Wow6432Node to a 64-bit reg.exe.
timeout 120 "$WINE" 'C:\windows\syswow64\reg.exe' add 'HKLM\SOFTWARE\CorvaneCheck' /v Bits /d 32 /f >/dev/null 2>&1 \
  || fail "the 32-bit reg.exe could not write HKLM\\SOFTWARE\\CorvaneCheck"
timeout 60 "$WINE" reg query 'HKLM\SOFTWARE\Wow6432Node\CorvaneCheck' /v Bits >"$work/reg.txt" 2>&1
grep -q 'Bits.*32' "$work/reg.txt" || { cat "$work/reg.txt"; fail "the 32-bit program's value is not under Wow6432Node"; }

# What make-wine-template.sh gives every prefix: the font replacements (text
# metrics of a Chinese Windows) and real user folders.
timeout 60 "$WINE" reg query 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun >"$work/fonts.txt" 2>&1
grep -q 'WenQuanYi Zen Hei Mono' "$work/fonts.txt" || fail "the template has no font replacement for SimSun"
desktop=$(ls -d "$prefix"/drive_c/users/*/Desktop 2>/dev/null | head -n 1)
[ -n "$desktop" ] && [ -d "$desktop" ] && [ ! -L "$desktop" ] || fail "the template's Desktop is not a real folder"
"$WINESERVER" -k
[ "$failed" -eq 0 ] && echo "the 32-bit Wine runs 32-bit programs in a copy of $template ($("$WINE" --version))"
exit "$failed"
