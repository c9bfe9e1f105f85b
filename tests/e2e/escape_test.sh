#!/usr/bin/env bash
# Esc, pressed as a user presses it (a real key event to whatever window has
# the keyboard, not a key sent to one window), closes the wizard with exit
# code 0: on the welcome, licence and path pages, after a box answered No,
# and during the installation (while the server setup runs, as soon as the
# archive is being extracted, while the grid control is being registered),
# never with a crash; closed during the installation, the installer waits for
# the program it started, then undoes what it did (the database server's
# setup excepted). A second run afterwards installs completely.
set -uo pipefail
template=$1
exe=$2
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/wizard_steps.sh"
e2e_begin "$template"
"$WINESERVER" -p  # the database services live as long as the server

# bar_reached WIDTH: waits until the progress bar is at least WIDTH wide.
bar_reached() {
  local x=$((118 + $1 - 5))
  for _ in $(seq 1 240); do
    snap bar
    differs "$(at bar "$x" 170)" "255,255,255" 8 && return 0
    sleep 0.25
  done
  return 1
}

# escape_ends NAME: a real Esc press ends the wizard with exit code 0, and
# Wine reported no crash.
escape_ends() {
  xdotool key Escape
  wizard_wait 20
  if [ "$wizard_status" -ne 0 ]; then
    echo "$1: exit code $wizard_status"
    return 1
  fi
  if grep -aqiE 'unhandled|page fault|exception' "$work/wizard.log"; then
    echo "$1: Wine reported a crash:"
    grep -aiE 'unhandled|page fault|exception' "$work/wizard.log" | head -n 3
    return 1
  fi
}

# alt_escape_keeps NAME: Alt+Esc, Windows' window-switching key, leaves the
# wizard running.
alt_escape_keeps() {
  xdotool key alt+Escape
  sleep 1.5
  kill -0 "$wizard_pid" 2>/dev/null || { echo "$1: Alt+Esc closed the wizard"; return 1; }
}

wizard_start "$exe"
check "Alt+Esc on the welcome page keeps the wizard" alt_escape_keeps welcome
check "Esc on the welcome page" escape_ends welcome

wizard_start "$exe" && click 426 307 && licence_shown
check "Esc on the licence page" escape_ends licence

wizard_start "$exe" && click 426 307 && licence_shown && click 426 307 && path_shown
check "Esc on the path page" escape_ends path

wizard_start "$exe" && click 482 16  # 关闭
box=$(wait_for_window '^提示$' 20)
check "关闭 asks first" test -n "$box"
xdotool key --window "$box" n  # 否(N)
sleep 1
check "No keeps the wizard" kill -0 "$wizard_pid"
check "Esc after a box answered No" escape_ends after-no

standin_misbehaves SetupDelayMs 10000
wizard_start "$exe" && to_progress_page && bar_reached 35
# A second installer while the first one runs refuses with the code
# deployment tools know.
second_refused() {
  local status=0
  "$WINE" "$exe" /S "/LOG=C:\second.log" >/dev/null 2>&1 || status=$?
  # A Linux exit status keeps the low 8 bits of the Windows exit code.
  [ "$status" -eq $((1618 % 256)) ] || { echo "exit code $status"; return 1; }
  iconv -f GBK -t UTF-8 "$prefix/drive_c/second.log" | grep -qF '安装程序已在运行'
}
check "a second installer while the first one's setup runs ends with 1618" second_refused
check "Alt+Esc while the server setup runs keeps the wizard" alt_escape_keeps server-setup-alt
check "Esc while the server setup runs" escape_ends server-setup
standin_misbehaves SetupDelayMs
# The installer waited for the setup it started, which installed and
# started the services: they stay (a product of its own); the rest is undone.
services_run() { "$WINE" sc query FirebirdGuardianDefaultInstance 2>/dev/null | grep -q RUNNING; }
check "the setup it waited for installed the services, and they stay" services_run
check "nothing else of the closed installation is left" \
  test ! -e "$prefix/$UNIX_PROGRAM_FILES/Corvane软件" -a ! -e "$prefix/$UNIX_SYSTEM_DIR/OdbcFb.dll"
check "the closed run logged how far it came" grep -qaF "$(printf '被关闭' | iconv -f UTF-8 -t GBK)" \
  "$prefix"/drive_c/users/*/Temp/CorvaneSetup-*.log
check "and that it was undone" grep -qaF "$(printf '已恢复到安装前的状态' | iconv -f UTF-8 -t GBK)" \
  "$prefix"/drive_c/users/*/Temp/CorvaneSetup-*.log

wizard_start "$exe" && to_progress_page && bar_reached 175
check "Esc as soon as the archive is being extracted" escape_ends extraction

standin_misbehaves RegisterDelayMs 8000
wizard_start "$exe" && to_progress_page && bar_reached 210
check "Esc while the grid control is being registered" escape_ends registration
standin_misbehaves RegisterDelayMs

wizard_start "$exe" && to_progress_page
check "a second run afterwards installs completely" finish_shown 300
click 243 221  # 完成打开
wizard_wait
check "and ends with exit code 0 after Finish" test "$wizard_status" -eq 0
"$WINESERVER" -k
e2e_end
