#!/usr/bin/env bash
# The wizard told that its DPI changed, as when it is moved to a monitor of
# another scale (tests/e2e/dpi_change_probe.cpp sends WM_DPICHANGED from a
# thread of its own and checks the window's and the controls' places and the
# fonts at each DPI): it then shows its images resampled for the new DPI at
# the scaled places, and Esc still ends it with exit code 0.
set -uo pipefail
template=$1
exe=$2
. "$(dirname "$0")/../lib/e2e.sh"
e2e_begin "$template"
. "$(dirname "$0")/wizard_steps.sh"

wizard_start "$exe"
check "the wizard window appears" test -n "$window"
[ -n "$window" ] || { e2e_end; exit 1; }
# report: what the probe wrote, without the line ends' CRs.
report() { tr -d '\r' < "$prefix/drive_c/dpi-probe.txt" 2>/dev/null; }
for _ in $(seq 1 120); do
  report | grep -qx done && break
  sleep 0.25
done
report
check "the probe went through every DPI" test "$(report | grep -c ' controls placed, ')" -eq 4
check "at every DPI the window, its controls and fonts are the 96-DPI layout scaled" \
  bash -c "tr -d '\r' < '$prefix/drive_c/dpi-probe.txt' | grep -qx '0 failed'"

# The probe left the window at 144 DPI, at 265,249.
wizard_dpi=144
read -r wx wy < <(window_position "$window")
check "the window went where Windows suggested" test "$wx $wy" = "265 249"
snap changed
check "the background is resampled for the new DPI" \
  colour_near "$(at changed 74 39)" "$(asset_pixel background.jpg 74 39)" 16
check "下一步 shows its whole face at the new DPI" \
  colour_near "$(at changed 426 307)" "$(asset_pixel next.jpg 55 20)" 16
check "the welcome panel fills its place at the new DPI" colour_near "$(at changed 357 300)" "128,224,0" 0
check "the background shows right of the panel" differs "$(at changed 360 300)" "128,224,0" 8
check "the welcome title is drawn in white on the panel" \
  bash -c "/usr/bin/convert '$work/changed.png' -crop $(px 300)x$(px 30)+$(px 40)+$(px 104) -format '%[fx:maxima.r*255]' info: | grep -qx 255"

xdotool key --window "$window" Escape
wizard_wait 60
check "Esc ends the wizard with exit code 0" test "$wizard_status" -eq 0
e2e_end
