#!/usr/bin/env bash
# The whole installation without a mouse, as a user without one goes through
# it under Wine on Xvfb: Enter on the welcome page, Tab to the licence page's
# 下一步 (its focus mark shows), Space, Tab and Shift+Tab on the path page (the
# mark follows), Enter to install and Enter to finish. Real key events to
# whatever window has the keyboard; the mouse stays off the window. Saves the
# path page with the focus mark to $3 when given.
set -uo pipefail
template=$1
exe=$2
screenshot=${3:-}
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/wizard_steps.sh"
e2e_begin "$template"
"$WINESERVER" -p  # the database services live as long as the server

# mark_at NAME X Y: the focus mark's dot at window point X,Y, 3 pixels inside
# a button's top-left corner, is white where the button's face is not.
mark_at() { colour_near "$(at "$1" "$2" "$3")" "255,255,255" 24; }
# face_at NAME X Y ASSET AX AY: the pixel shows the button's own face there.
face_at() { colour_near "$(at "$1" "$2" "$3")" "$(asset_pixel "$4" "$5" "$6")"; }
key() { xdotool key "$1" && sleep 0.6; }

wizard_start "$exe"
check "the wizard window appears" test -n "$window"
[ -n "$window" ] || { e2e_end; exit 1; }
# The pointer rests on the window's top band, away from every button: without a
# window manager the X server sends keys to the window under it. Nothing but
# keys from here on.
xdotool mousemove $((wx + 250)) $((wy + 40))
snap welcome
check "without a Tab no focus mark shows on the welcome page" face_at welcome 374 290 next.jpg 3 3

key Return
check "Enter on the welcome page brings the licence page" licence_shown
key Tab  # the licence text first
key Tab
snap licence-focus
check "Tab reaches 下一步 and its focus mark shows" mark_at licence-focus 374 290
check "the mark is dotted: the next pixel shows the face" face_at licence-focus 375 290 next.jpg 4 3
key Tab
snap close-focus
check "Tab goes on to 关闭, and 下一步 shows no mark any more" face_at close-focus 374 290 next.jpg 3 3
check "关闭 shows the mark" mark_at close-focus 473 7
key shift+Tab
snap back-focus
check "Shift+Tab comes back to 下一步" mark_at back-focus 374 290

key space
check "Space presses 下一步: the path page arrives" path_shown
sleep 0.5
snap path-focus
check "安装 takes the focus over from the hidden 下一步" mark_at path-focus 374 290
key shift+Tab
snap browse-focus
[ -n "$screenshot" ] && mkdir -p "$(dirname "$screenshot")" && cp "$work/browse-focus.png" "$screenshot"
check "Shift+Tab from 安装 reaches 浏览 on the path page" mark_at browse-focus 291 196
check "and 安装 shows its face without a mark" face_at browse-focus 374 290 install.jpg 3 3
key Tab
key Return
check "Enter presses 安装: the progress page arrives" progress_shown
check "the Finish button appears when the installation is done" finish_shown 300
key Return
wizard_wait 60
check "Enter presses 立即打开: the wizard ends with exit code 0" test "$wizard_status" -eq 0
check "and the application is installed" \
  test -f "$prefix/$UNIX_PROGRAM_FILES/Corvane软件/Corvane房产中介系统/Corvane房产中介系统.exe"
check "Finish starts the application" test -n "$(wait_for_window '^Corvane房产中介系统$' 30)"
"$WINESERVER" -k
e2e_end
