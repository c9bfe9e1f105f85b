# Steps of a user at the wizard, shared by the end-to-end scripts that drive
# it (after tests/lib/e2e.sh and e2e_begin): starting it from a download
# folder, clicking, screenshots of its window, waiting for what it shows.

readonly WIZARD_TITLE='^Corvane软件-Corvane房产中介系统$'
readonly FAILURE_TITLE='^安装失败$'

# The display's DPI the window is drawn at (display_dpi sets it): the steps
# below take window coordinates of the 96-DPI layout and scale them.
wizard_dpi=${wizard_dpi:-96}

# px N: N pixels of the 96-DPI layout (N >= 0) at $wizard_dpi, rounded as the
# program rounds them (MulDiv).
px() { echo $((($1 * wizard_dpi + 48) / 96)); }

# display_dpi DPI: sets the prefix's display to DPI (96 = 100 %) where Wine
# reads it, before the program starts, and waits until the wineserver has
# written it and ended; later steps scale their coordinates to it.
display_dpi() {
  wizard_dpi=$1
  local key
  for key in 'HKCU\Control Panel\Desktop' 'HKCU\Software\Wine\Fonts' \
             'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    wine_setup reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f || return 1
  done
  "$WINESERVER" -w
}

# wizard_start EXE [LOG]: copies EXE into a download folder of the prefix and
# starts it there in the background ($wizard_pid); waits for its window
# ($window, at $wx,$wy). False when no window appears, with what Wine printed.
# Once only, when Wine itself could not reach the X server (its desktop
# process failed to load the display driver, as a loaded machine has shown),
# the wizard is started again: no window of any program could appear then,
# and a wizard that hangs or fails on its own is not retried.
wizard_start() {
  local exe=$1 log=${2:-$work/wizard.log} attempt
  mkdir -p "$prefix/drive_c/users/Public/Downloads"
  cp "$exe" "$prefix/drive_c/users/Public/Downloads/CorvaneSetup.exe"
  for attempt in 1 2; do
    (cd "$prefix/drive_c" && exec timeout 600 "$WINE" 'C:\users\Public\Downloads\CorvaneSetup.exe' \
      > "$log" 2>&1) &
    wizard_pid=$!
    window=$(wait_for_window "$WIZARD_TITLE" 60) && break
    echo "no wizard window; what Wine printed:" >&2
    sed 's/^/    | /' "$log" | tail -n 40 >&2
    display_state >&2
    if [ "$attempt" = 2 ] || ! grep -aq 'no driver could be loaded' "$log"; then
      return 1
    fi
    echo "Wine could not load its display driver: the wizard is started once more" >&2
    pkill -P "$wizard_pid" 2>/dev/null
    kill "$wizard_pid" 2>/dev/null
    wait "$wizard_pid" 2>/dev/null
  done
  read -r wx wy < <(window_position "$window")
  sleep 1
}

# wizard_wait [SECONDS]: waits for the wizard's end, at most SECONDS (then it
# is killed and counts as 124); its exit code is $wizard_status. (Not from a
# command substitution: only this shell can wait for it.)
wizard_wait() {
  local seconds=${1:-600}
  for _ in $(seq 1 $((seconds * 10))); do
    kill -0 "$wizard_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$wizard_pid" 2>/dev/null; then
    pkill -P "$wizard_pid" 2>/dev/null
    kill "$wizard_pid" 2>/dev/null
  fi
  wizard_status=0
  wait "$wizard_pid" || wizard_status=$?
}

# click X Y (window coordinates), then moves the mouse off the buttons.
click() {
  xdotool mousemove $((wx + $(px "$1"))) $((wy + $(px "$2"))) && sleep 0.2 && xdotool click 1 && sleep 0.2
  xdotool mousemove $((wx + $(px 250))) $((wy + $(px 40)))
}

# snap NAME: saves the window's picture as $work/NAME.png, and in $shots
# when the script set that folder.
snap() {
  import -window root -crop "$(px 500)x$(px 350)+$wx+$wy" +repage "$work/$1.png"
  [ -n "${shots:-}" ] && cp "$work/$1.png" "$shots/$1.png"
  return 0
}

# at NAME X Y: the colour of a pixel of a saved picture (X, Y of the 96-DPI layout).
at() { pixel_at "$work/$1.png" "$(px "$2")" "$(px "$3")"; }

# asset_pixel FILE X Y: the colour of a pixel of one of the window's images.
asset_pixel() { pixel_at "$repo/assets/$1" "$2" "$3"; }

# wait_for_pixel NAME SECONDS X Y COLOUR [TOLERANCE]: waits until the
# window's pixel at X,Y is near COLOUR (colour_near's tolerance by default).
wait_for_pixel() {
  local name=$1 seconds=$2 x=$3 y=$4 want=$5 tolerance=${6:-3}
  for _ in $(seq 1 $((seconds * 2))); do
    snap "$name"
    colour_near "$(at "$name" "$x" "$y")" "$want" "$tolerance" && return 0
    sleep 0.5
  done
  return 1
}

# face_tolerance: how far a button face's pixel may be from its image's: on
# a scaled display the faces are resampled, which blends neighbouring pixels.
face_tolerance() { if [ "$wizard_dpi" -eq 96 ]; then echo 3; else echo 16; fi; }

# The pages as they come to rest: the licence box's bottom edge on the panel,
# 安装 in place of 下一步, the progress frame's white, the Finish button.
licence_shown() { wait_for_pixel licence 20 200 320 "128,224,0"; }
path_shown() { wait_for_pixel path 20 426 307 "$(asset_pixel install.jpg 55 20)" "$(face_tolerance)"; }
progress_shown() { wait_for_pixel progress 20 368 168 "255,255,255"; }
finish_shown() { wait_for_pixel done "$1" 243 221 "$(asset_pixel finish.jpg 125 35)" "$(face_tolerance)"; }

# to_progress_page: Next, Next, Install, as a user clicks them.
to_progress_page() {
  click 426 307 && licence_shown && click 426 307 && path_shown && click 426 307 && progress_shown
}

# box_texts LOG: the texts of the message boxes that Wine's msgbox channel
# traced into LOG, decoded (Wine cuts long texts).
box_texts() {
  python3 - "$1" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read().decode("latin-1")
for text in re.findall(r'MSGBOX_OnInit L"((?:[^"\\]|\\.)*)"', data):
    text = re.sub(r'\\([0-9a-f]{4})', lambda m: chr(int(m.group(1), 16)), text)
    print(text.replace("\\r", "").replace("\\n", " "))
PY
}

# install_log: the text of the newest install log of the prefix, in UTF-8.
install_log() {
  local log
  log=$(ls -t "$prefix"/drive_c/users/*/Temp/CorvaneSetup-*.log 2>/dev/null | head -n 1)
  [ -n "$log" ] && iconv -f GBK -t UTF-8 "$log"
}

# differs COLOUR OTHER [TOLERANCE]: COLOUR is a colour that was read (R,G,B)
# and is not near OTHER. A pixel that could not be read never passes.
differs() {
  [[ $1 =~ ^[0-9]+,[0-9]+,[0-9]+$ ]] && ! colour_near "$@"
}

# box_says TEXT: a message box of the run traced a text holding TEXT. (grep
# reads to the end, never -q: under pipefail, a writer cut off by an early
# exit would fail the pipe.)
box_says() { box_texts "$work/wizard.log" | grep -F "$1" >/dev/null; }

# log_says TEXT: the newest install log holds TEXT (read to its end, as above).
log_says() { install_log | grep -F "$1" >/dev/null; }
