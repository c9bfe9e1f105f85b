#!/usr/bin/env bash
# Makes the template Wine prefix that every Windows test of one build copies
# (CORVANE_WINE_ARCH, see wine-env.sh): a fresh 64-bit prefix with real user
# folders, the .txt file association, and fonts with the text metrics of a
# Chinese Windows. The 32-bit build's template is baked by it once into the
# tree of scripts/wine32.sh (which runs it inside); there it also proves that
# a 32-bit program runs, so that a broken 32-bit Wine fails by name.
set -euo pipefail
template=$1
. "$(dirname "$0")/wine-env.sh"
wine_require
rm -rf "$template"
mkdir -p "$template"
export WINEPREFIX=$template
timeout 300 "$WINE" wineboot --init >/dev/null 2>&1 || { echo "wineboot --init failed in $template" >&2; exit 1; }
"$WINESERVER" -w
# The profile's folders link to $HOME; shortcuts and files must land inside
# the prefix instead.
for link in "$template"/drive_c/users/*/*; do
  if [ -L "$link" ]; then
    rm "$link"
    mkdir -p "$link"
  fi
done

# On a Chinese Windows, 宋体 and 黑体 (and the default GUI font, 宋体 9 pt)
# draw every CJK character one em wide and ASCII half an em. Wine has neither
# and falls back to fonts of other widths, so texts wrap and clip unlike on
# Windows. WenQuanYi Zen Hei Mono (fonts-wqy-zenhei) has those advance widths:
# Wine takes it for every name a program or Wine's own stock fonts ask for.
# One .reg file (UTF-16, as regedit reads it) instead of a reg.exe call per name.
fonts=$template/drive_c/corvane-fonts.reg
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for face in 宋体 新宋体 黑体 SimSun NSimSun SimHei "MS Shell Dlg" "MS Shell Dlg 2" System; do
    printf '"%s"="WenQuanYi Zen Hei Mono"\r\n' "$face"
  done
  printf '\r\n'
  # A fresh prefix lacks the class for .txt, which opening a read-me needs.
  printf '[HKEY_CLASSES_ROOT\\.txt]\r\n@="txtfile"\r\n\r\n'
} | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$fonts"
timeout 120 "$WINE" regedit /S 'C:\corvane-fonts.reg' >/dev/null 2>&1 \
  || { echo "regedit could not import the font replacements" >&2; exit 1; }
rm -f "$fonts"

if [ "$WINE_ARCH" = win32 ]; then
  # The 32-bit cmd.exe of the prefix: its exit code comes back only when the
  # WoW64 layer really runs 32-bit code.
  status=0
  timeout 120 "$WINE" 'C:\windows\syswow64\cmd.exe' /c exit 7 >/dev/null 2>&1 || status=$?
  if [ "$status" -ne 7 ]; then
    echo "the Wine for 32-bit programs does not run one: C:\\windows\\syswow64\\cmd.exe /c exit 7 gave $status" >&2
    exit 1
  fi
fi
"$WINESERVER" -w
timeout 60 "$WINE" reg query 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun >/dev/null 2>&1 \
  || { echo "the font replacements are not in the registry of $template" >&2; exit 1; }
"$WINESERVER" -w
echo "template prefix ready ($WINE_ARCH): $template"
