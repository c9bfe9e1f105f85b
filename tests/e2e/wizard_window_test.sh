#!/usr/bin/env bash
# The real wizard under Wine on Xvfb: the welcome page checked pixel by pixel,
# the hover face under the mouse, dragging by the panel but not by a button,
# and Esc ending the process with exit code 0. Saves the welcome page to $3.
set -uo pipefail
template=$1
exe=$2
screenshot=${3:-}
. "$(dirname "$0")/../lib/e2e.sh"
e2e_begin "$template"
# The colour of an asset's pixel, decoded the same way the screen shows it.
asset_pixel() { pixel_at "$repo/assets/$1" "$2" "$3"; }
shot() { import -window root "$work/$1.png"; }

timeout 120 "$WINE" "$exe" &
pid=$!
window=$(wait_for_window '^Corvane软件-Corvane房产中介系统$' 60)
check "the wizard window appears" test -n "$window"
[ -n "$window" ] || { kill "$pid"; e2e_end; exit 1; }
sleep 1
read -r wx wy < <(window_position "$window")
check "the window is centred on the 1280x1024 screen" test "$wx $wy" = "390 337"
shot welcome
[ -n "$screenshot" ] && mkdir -p "$(dirname "$screenshot")" && /usr/bin/convert "$work/welcome.png" -crop "500x350+$wx+$wy" +repage "$screenshot"
at() { pixel_at "$work/$1.png" $((wx + $2)) $((wy + $3)); }
check "the background is drawn at the window's origin" \
  colour_near "$(at welcome 2 2)" "$(asset_pixel background.jpg 2 2)"
check "the background shows in the top band" \
  colour_near "$(at welcome 250 40)" "$(asset_pixel background.jpg 250 40)"
check "the welcome panel is RGB(128,224,0)" colour_near "$(at welcome 300 300)" "128,224,0" 0
check "the licence box waits above the window" colour_near "$(at welcome 20 200)" "$(asset_pixel background.jpg 20 200)"
check "下一步 shows its normal face" colour_near "$(at welcome 426 307)" "$(asset_pixel next.jpg 55 20)"
check "关闭 sits at 470,4" colour_near "$(at welcome 482 16)" "$(asset_pixel close.jpg 12 12)"
check "the welcome title is drawn in white on the panel" \
  bash -c "/usr/bin/convert '$work/welcome.png' -crop 300x30+$((wx + 40))+$((wy + 104)) -format '%[fx:maxima.r*255]' info: | grep -qx 255"

# Hover: the lighter face appears under the mouse and goes when it leaves.
xdotool mousemove $((wx + 426)) $((wy + 307))
sleep 0.7
shot hover
check "下一步 shows its hover face under the mouse" colour_near "$(at hover 426 307)" "$(asset_pixel next_hover.jpg 55 20)"
xdotool mousemove $((wx + 250)) $((wy + 40))
sleep 0.7
shot left
check "the normal face returns when the mouse leaves" colour_near "$(at left 426 307)" "$(asset_pixel next.jpg 55 20)"

# Drags from window point $1,$2 by 60,40 in small steps, slowly enough for a
# busy machine, and echoes the window's position once it has settled.
drag() {
  xdotool mousemove $((wx + $1)) $((wy + $2))
  sleep 0.3
  xdotool mousedown 1
  sleep 0.3
  for step in 1 2 3 4 5; do
    xdotool mousemove $((wx + $1 + step * 12)) $((wy + $2 + step * 8))
    sleep 0.1
  done
  sleep 0.5
  xdotool mouseup 1
  local last="" now
  for _ in $(seq 1 20); do
    sleep 0.2
    now=$(window_position "$window")
    [ "$now" = "$last" ] && break
    last=$now
  done
  echo "$now"
}

# Dragging by the green panel moves the window.
read -r nx ny < <(drag 200 300)
check "a drag on the panel moves the window by the drag" test "$nx $ny" = "$((wx + 60)) $((wy + 40))"

# Dragging on a picture button does not.
wx=$nx wy=$ny
read -r nx ny < <(drag 426 307)
check "a drag on a button leaves the window in place" test "$nx $ny" = "$wx $wy"

xdotool key --window "$window" Escape
wait "$pid"
status=$?
check "Esc ends the process with exit code 0" test "$status" -eq 0
e2e_end
