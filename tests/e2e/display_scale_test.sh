#!/usr/bin/env bash
# The wizard on a display scaled to $3 DPI (120 = 125 %, 144 = 150 %, 192 =
# 200 %), under Wine on Xvfb: the window is 500x350 scaled and centred, the
# background and the buttons' faces are drawn whole at their scaled places,
# the panel and the title where the 96-DPI layout puts them, scaled; a click
# at a scaled place reaches its button. With a folder for screenshots ($4),
# the test goes on through a whole installation and saves every page there,
# then removes it again with the uninstaller, whose progress window is its
# 420x128 layout scaled, with its heading and its bar in their scaled places.
set -uo pipefail
template=$1
exe=$2
dpi=$3
shots=${4:-}
. "$(dirname "$0")/../lib/e2e.sh"
e2e_begin "$template"
. "$(dirname "$0")/wizard_steps.sh"  # snap also copies each picture to $shots
[ -n "$shots" ] && mkdir -p "$shots"
check "the prefix's display is set to $dpi DPI" display_dpi "$dpi"

"$WINESERVER" -p  # the database services of an installation live as long as the server
wizard_start "$exe"
check "the wizard window appears" test -n "$window"
[ -n "$window" ] || { e2e_end; exit 1; }
size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p')
check "the window is 500x350 at $dpi DPI: $(px 500)x$(px 350) (it is $size)" test "$size" = "$(px 500)x$(px 350)"
check "the window is centred on the 1280x1024 screen" \
  test "$wx $wy" = "$(((1280 - $(px 500)) / 2)) $(((1024 - $(px 350)) / 2))"

snap welcome
# Resampled images blend neighbouring pixels: the points lie inside areas of
# one colour, and an image drawn at its 96-DPI size shows another colour there.
check "the background's roof is green where the 96-DPI layout has it, scaled" \
  colour_near "$(at welcome 74 39)" "$(asset_pixel background.jpg 74 39)" 16
check "the background's band shows its own colour at a scaled place" \
  colour_near "$(at welcome 250 40)" "$(asset_pixel background.jpg 250 40)" 12
check "下一步 shows its whole face, scaled" colour_near "$(at welcome 426 307)" "$(asset_pixel next.jpg 55 20)" 16
check "关闭 shows its face at 470,4 scaled" colour_near "$(at welcome 482 16)" "$(asset_pixel close.jpg 12 12)" 16
check "the welcome panel fills its scaled place" colour_near "$(at welcome 40 104)" "128,224,0" 0
check "the welcome panel ends at its scaled right edge" colour_near "$(at welcome 357 300)" "128,224,0" 0
check "the background shows right of the panel" differs "$(at welcome 360 300)" "128,224,0" 8
check "the welcome title is drawn in white on the panel" \
  bash -c "/usr/bin/convert '$work/welcome.png' -crop $(px 300)x$(px 30)+$(px 40)+$(px 104) -format '%[fx:maxima.r*255]' info: | grep -qx 255"

click 482 16  # 关闭
box=$(wait_for_window '^提示$' 20)
check "a click on 关闭 at its scaled place asks first" test -n "$box"
# gone: the box has closed.
gone() {
  for _ in $(seq 1 40); do
    xdotool search --all --onlyvisible --name '^提示$' >/dev/null 2>&1 || return 0
    sleep 0.25
  done
  return 1
}
sleep 1
[ -n "$box" ] && xdotool key --window "$box" n  # 否(N)
check "否 keeps the wizard" gone

# The pages as a user clicks through them, at their scaled places.
click 426 307  # 下一步
check "Next brings the licence page" licence_shown
check "the licence box covers the panel up to its scaled right edge" \
  differs "$(at licence 349 200)" "128,224,0" 8
click 426 307
check "Next again brings the path page with 安装 in place of 下一步" path_shown
# Right of the path's text at every scale: ASCII letters, half an em wide,
# round up at 125 % and take more of the box than at 100 %.
check "the path box is white (at its resting place: $(at path 275 204) when 安装 showed)" \
  wait_for_pixel path 10 275 204 "255,255,255" 0
if [ -n "$shots" ]; then
  click 426 307  # 安装
  check "Install brings the progress page" progress_shown
  check "the Finish button appears when the installation is done" finish_shown 300
  check "the bar is full: its right end has the gradient's last colour" \
    colour_near "$(at done 366 170)" "96,0,190" 2
fi
xdotool key --window "$window" Escape
wizard_wait 60
check "Esc ends the wizard with exit code 0" test "$wizard_status" -eq 0

if [ -n "$shots" ]; then
  # The uninstaller, slowed down where it unregisters the grid control so
  # that its progress window stays long enough to be seen.
  standin_misbehaves UnregisterDelayMs 6000
  status=0
  (cd "$prefix/drive_c" && exec timeout 300 "$WINE" "$WIN_PROGRAM_FILES\\Corvane软件\\Corvane房产中介系统\\Uninstall\\Uninstall.exe" \
    > "$work/uninstall.log" 2>&1) &
  pid=$!
  title='^卸载 Corvane房产中介系统$'
  question=$(wait_for_window "$title" 60)
  check "Uninstall.exe asks first" test -n "$question"
  # 是, the box's default button, once the box takes keys (a key pressed
  # while it is still being made is lost). Without a window manager the
  # keyboard stays where the wizard's window left it: the box is given it.
  for _ in 1 2 3 4 5; do
    sleep 1
    xdotool windowfocus "$question" 2>/dev/null; xdotool key Return
    for _ in $(seq 1 20); do
      xdotool search --all --onlyvisible --name "$title" 2>/dev/null | grep -qx "$question" || break 2
      sleep 0.1
    done
  done
  progress=$(wait_for_window "$title" 30)
  eval "$(xdotool getwindowgeometry --shell "$progress")"
  check "the progress window's client area is 420x128 at $dpi DPI: $(px 420)x$(px 128) (it is ${WIDTH}x$HEIGHT)" \
    test "${WIDTH}x$HEIGHT" = "$(px 420)x$(px 128)"
  # The bar's frame starts at 20,84 (96 DPI), its gradient one pixel inside.
  bar_drawn() {
    import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$work/uninstall-progress.png"
    differs "$(pixel_at "$work/uninstall-progress.png" $(($(px 20) + 3)) $(($(px 84) + $(px 9))))" "255,255,255" 8
  }
  drawn=1
  for _ in $(seq 1 40); do bar_drawn && { drawn=0; break; }; sleep 0.25; done
  check "the bar's gradient starts inside its scaled frame" test "$drawn" -eq 0
  cp "$work/uninstall-progress.png" "$shots/uninstall-progress.png"
  check "the heading is drawn in the scaled heading line" \
    bash -c "/usr/bin/convert '$work/uninstall-progress.png' -crop $(px 380)x$(px 24)+$(px 20)+$(px 14) -format '%[fx:minima.r*255]' info: | awk '{exit !(\$1 < 64)}'"
  closing=$(wait_for_window "$title" 30 "$progress")
  check "a box says how the removal ended" test -n "$closing"
  sleep 1
  xdotool windowfocus "$closing" 2>/dev/null; xdotool key Return
  wait "$pid" || status=$?
  check "Uninstall.exe ends with 0" test "$status" -eq 0
  standin_misbehaves UnregisterDelayMs
fi
"$WINESERVER" -k
e2e_end
