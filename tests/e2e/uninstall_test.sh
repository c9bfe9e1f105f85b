#!/usr/bin/env bash
# Listed, removed without losing data, and a progress page that says what it
# does, under Wine:
#  - the wizard's status line names the server's setup while it runs (the
#    stand-in setup made slow) and says 安装完成 at the end: screenshots, and
#    the width of the line's ink, which follows the text's length;
#  - a silent installation lists the program in Windows' uninstall key of the
#    program's registry view, counts the shared files and writes the
#    uninstaller beside its record;
#  - after a day of work (the database grew, a note was written), Uninstall.exe
#    /S ends with 0 and no window, removes the entry, the shortcut, the
#    unchanged files, the shared files and the driver key and the grid
#    control's registration, keeps the changed and the new files, never
#    touches the database server, and leaves only its copy in an
#    administrators' folder that Windows empties at its next start;
#  - installed on another volume (D:) and removed, nothing on D: is left
#    for Windows to delete at its next start, and the uninstaller there is
#    gone at once;
#  - while the application runs, neither the installer nor Uninstall.exe /S
#    changes anything, and both end with 1;
#  - installed again over itself, the unchanged files are replaced and the
#    user's changes stay, and the shared files stay counted once;
#  - removed with its windows: the question, a progress window that Esc and
#    Alt+F4 do not close, the closing box after it (screenshots); a shared
#    file another program counts too stays, counted once.
# usage: uninstall_test.sh TEMPLATE EXE VERSION [SCREENSHOTS]
set -uo pipefail
template=$1
exe=$2
version=$3
shots=${4:-}
. "$(dirname "$0")/../lib/e2e.sh"
e2e_begin "$template"
[ -n "$shots" ] && mkdir -p "$shots"
. "$(dirname "$0")/wizard_steps.sh"

# ink_width NAME: how wide the white text in the status line of the saved
# picture NAME is (0 when there is none). A CJK character is 12 pixels wide.
ink_width() {
  /usr/bin/convert "$work/$1.png" -crop 252x20+117+262 +repage -colorspace gray -threshold 70% \
    -format '%@' info: 2>/dev/null | sed -E 's/^([0-9]+)x.*/\1/; t; s/.*/0/'
}

# finished LOG: waits (at most 120 s) until the Windows path LOG (in the
# prefix's drive C:, or the newest removal log in the user's Temp when
# empty) holds the removal's last line: the uninstaller's copy, which
# outlives the Uninstall.exe that started it, has then ended its work.
finished() {
  local log
  for _ in $(seq 1 600); do
    if [ -n "$1" ]; then
      log=$prefix/drive_c/$1
    else
      log=$(ls -t "$prefix"/drive_c/users/*/Temp/CorvaneUninstall-*.log 2>/dev/null | head -n 1)
    fi
    [ -n "$log" ] && iconv -f GBK -t UTF-8 "$log" 2>/dev/null | grep -qF '结果：' && return 0
    sleep 0.2
  done
  return 1
}

# --- The status line ---------------------------------------------------------
"$WINESERVER" -p
standin_misbehaves SetupDelayMs 8000  # the server's setup takes its time
wizard_start "$exe"
check "the wizard window appears" test -n "${window:-}"
to_progress_page
snap status-arrival
# The bar at 35: the server's setup has been written and runs now.
server_running() {
  for _ in $(seq 1 80); do
    snap status-server
    differs "$(at status-server 148 170)" "255,255,255" 8 && return 0
    sleep 0.25
  done
  return 1
}
check "the server's setup runs (the bar passed 35)" server_running
server_ink=$(ink_width status-server)
# 正在安装数据库服务器… is eleven characters: 132 pixels, the ellipsis's own
# blank right side included.
check "while the server is set up, the status line shows a text as long as 正在安装数据库服务器… (ink $server_ink px)" \
  test "$server_ink" -ge 118 -a "$server_ink" -le 134
[ -n "$shots" ] && cp "$work/status-server.png" "$shots/status-server-setup.png"
check "the Finish button appears" finish_shown 300
standin_misbehaves SetupDelayMs
done_ink=$(ink_width done)
check "at the end it says 安装完成, four characters (ink $done_ink px)" test "$done_ink" -ge 40 -a "$done_ink" -le 48
[ -n "$shots" ] && cp "$work/done.png" "$shots/status-done.png"
xdotool key Escape
wizard_wait 20
"$WINESERVER" -k

# --- A silent installation, a day of work, and its removal -------------------
e2e_cleanup
e2e_begin "$template"
"$WINESERVER" -p
mkdir -p "$prefix/drive_c/users/Public/Downloads"
cp "$exe" "$prefix/drive_c/users/Public/Downloads/CorvaneSetup.exe"
status=0
(cd "$prefix/drive_c" && timeout 300 "$WINE" 'C:\users\Public\Downloads\CorvaneSetup.exe' /S \
  > "$work/install.log" 2>&1) || status=$?
check "the silent installation ends with 0" test "$status" -eq 0

install_dir="$prefix/$UNIX_PROGRAM_FILES/Corvane软件"
app="$install_dir/Corvane房产中介系统"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvaneSetup'
counts='HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs'
odbc='HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver'
grid='HKCR\CLSID\{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}\InprocServer32'
# entry_value NAME: "TYPE DATA" of one value of the entry.
entry_value() { query "$key" | sed -nE "s/^ +$1 +(REG_[A-Z_]+) +(.*)\$/\1 \2/p"; }

check "the uninstaller and its record lie in the application's folder" \
  test -f "$app/Uninstall/Uninstall.exe" -a -f "$app/Uninstall/Uninstall.dat"
today=$(date +%Y%m%d)
for pair in "DisplayName=REG_SZ Corvane房产中介系统" "DisplayVersion=REG_SZ $version" \
            "Publisher=REG_SZ Corvane" "InstallLocation=REG_SZ $WIN_PROGRAM_FILES\\Corvane软件" \
            "DisplayIcon=REG_SZ $WIN_PROGRAM_FILES\\Corvane软件\\Corvane房产中介系统\\Corvane房产中介系统.exe" \
            "UninstallString=REG_SZ \"$WIN_PROGRAM_FILES\\Corvane软件\\Corvane房产中介系统\\Uninstall\\Uninstall.exe\"" \
            "QuietUninstallString=REG_SZ \"$WIN_PROGRAM_FILES\\Corvane软件\\Corvane房产中介系统\\Uninstall\\Uninstall.exe\" /S" \
            "InstallDate=REG_SZ $today" "NoModify=REG_DWORD 0x1" "NoRepair=REG_DWORD 0x1"; do
  check "the entry holds ${pair%%=*} = ${pair#*=} ($REG_VIEW)" test "$(entry_value "${pair%%=*}")" = "${pair#*=}"
done
size=$(entry_value EstimatedSize | awk '{print $2}')
check "EstimatedSize is a DWORD of kilobytes ($size)" test $((size)) -gt 50 -a $((size)) -lt 100000
check "both shared files are counted once" \
  bash -c "[ \$(grep -cE '\\\\(OdbcFb\\.dll|FlexCell\\.ocx) +REG_DWORD +0x1\$' <<<\"\$1\") -eq 2 ]" _ "$(query "$counts")"

# A day of work: the database grew, a setting was edited, a note was saved.
printf 'rows of a day\r\n' >> "$app/DATA.FDB"
sed -i 's/Branch=/Branch=X/' "$app/Config.ini"
printf 'note\r\n' > "$app/我的笔记.txt"
cp "$app/DATA.FDB" "$work/DATA.FDB"

# The application runs: nothing may go.
(cd "$prefix/drive_c" && exec "$WINE" "$(printf '%s' "$WIN_PROGRAM_FILES\\Corvane软件\\Corvane房产中介系统\\Corvane房产中介系统.exe")" \
  > /dev/null 2>&1) &
app_pid=$!
app_window=$(wait_for_window '^Corvane房产中介系统$' 30)
check "the application starts" test -n "$app_window"
status=0
"$WINE" 'C:\users\Public\Downloads\CorvaneSetup.exe' /S '/LOG=C:\again.log' > /dev/null 2>&1 || status=$?
check "while it runs, installing again with /S ends with 1" test "$status" -eq 1
again=$(iconv -f GBK -t UTF-8 "$prefix/drive_c/again.log" 2>/dev/null)
echo "installer over the running application: $(grep -F '正在运行' <<<"$again")"
check "and says the application runs" grep -qF 'Corvane房产中介系统 正在运行' <<<"$again"
check "and changed nothing" cmp -s "$app/DATA.FDB" "$work/DATA.FDB"
status=0
"$WINE" "$WIN_PROGRAM_FILES\\Corvane软件\\Corvane房产中介系统\\Uninstall\\Uninstall.exe" /S '/LOG=C:\running.log' > /dev/null 2>&1 || status=$?
check "while it runs, Uninstall.exe /S ends with 1" test "$status" -eq 1
check "and says the application runs" bash -c "iconv -f GBK -t UTF-8 '$prefix/drive_c/running.log' | grep -qF 'Corvane房产中介系统 正在运行'"
check "and removed nothing" test -f "$app/说明.txt" -a -f "$app/Uninstall/Uninstall.exe"
# Closed by its X connection, which ends that Wine process and no other.
[ -n "$app_window" ] && xdotool windowkill "$app_window" 2>/dev/null
for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null

# Installed again over it, as an upgrade in place: unchanged files are
# replaced (a deleted one comes back), the user's changes stay.
rm "$app/说明.txt"
status=0
(cd "$prefix/drive_c" && timeout 300 "$WINE" 'C:\users\Public\Downloads\CorvaneSetup.exe' /S \
  > "$work/install-again.log" 2>&1) || status=$?
check "installing again over it ends with 0" test "$status" -eq 0
if [ "$status" -ne 0 ]; then
  ls -t "$prefix"/drive_c/users/*/Temp/CorvaneSetup-*.log | head -n 1 | xargs iconv -f GBK -t UTF-8 | tail -n 15
fi
check "the missing read-me is back" test -f "$app/说明.txt"
check "the grown database was not overwritten" cmp -s "$app/DATA.FDB" "$work/DATA.FDB"
check "nor the edited settings" grep -q 'Branch=X' "$app/Config.ini"
check "the entry is still there" test "$(entry_value DisplayName)" = "REG_SZ Corvane房产中介系统"
check "the shared files are still counted once" \
  bash -c "[ \$(grep -cE '\\\\(OdbcFb\\.dll|FlexCell\\.ocx) +REG_DWORD +0x1\$' <<<\"\$1\") -eq 2 ]" _ "$(query "$counts")"

# The removal, as a deployment tool runs the entry's QuietUninstallString.
run_unseen "$work/uninstall.log" "$WIN_PROGRAM_FILES\\Corvane软件\\Corvane房产中介系统\\Uninstall\\Uninstall.exe" /S
check "Uninstall.exe /S ends with 0" test "$status" -eq 0
check "and shows no window" test "$windows" -eq 0
check "its copy finishes the removal" finished ""
check "the entry is gone" bash -c "! '$WINE' reg query '$key' $REG_VIEW >/dev/null 2>&1"
check "the desktop shortcut is gone" bash -c "! ls '$prefix'/drive_c/users/*/Desktop/ | grep -q 'Corvane房产中介系统.lnk'"
for gone in Corvane房产中介系统.exe 说明.txt SECURITY.FDB logo.jpg 合同范本.rtf 区域代码.dat 备份; do
  check "the unchanged $gone is gone" test ! -e "$app/$gone"
done
check "the grown database is kept, as it was" cmp -s "$app/DATA.FDB" "$work/DATA.FDB"
check "the edited settings are kept" grep -q 'Branch=X' "$app/Config.ini"
check "the user's note is kept" test -f "$app/我的笔记.txt"
check "the record and the uninstaller are gone from the application's folder" \
  test ! -e "$app/Uninstall/Uninstall.dat" -a ! -e "$app/Uninstall/Uninstall.exe"
check "the shared files are gone from the system folder" \
  test ! -e "$prefix/$UNIX_SYSTEM_DIR/OdbcFb.dll" -a ! -e "$prefix/$UNIX_SYSTEM_DIR/FlexCell.ocx"
check "their counts are gone" bash -c "! grep -qiE 'OdbcFb|FlexCell' <<<\"\$1\"" _ "$(query "$counts")"
check "the driver's key is gone" bash -c "! '$WINE' reg query '$odbc' $REG_VIEW >/dev/null 2>&1"
check "the grid control is unregistered" bash -c "! '$WINE' reg query '$grid' $REG_VIEW >/dev/null 2>&1"
for service in FirebirdServerDefaultInstance FirebirdGuardianDefaultInstance; do
  "$WINE" sc query "$service" > "$work/sc.txt" 2>&1
  check "the database server's $service still runs" grep -q RUNNING "$work/sc.txt"
done
log=$(ls -t "$prefix"/drive_c/users/*/Temp/CorvaneUninstall-*.log 2>/dev/null | head -n 1)
check "the log names the kept files" bash -c "iconv -f GBK -t UTF-8 '$log' | grep -qF '我的笔记.txt'"
check "and says the database server stays" bash -c "iconv -f GBK -t UTF-8 '$log' | grep -qF '数据库服务器没有卸载'"
moved=$(ls -d "$prefix"/drive_c/windows/[Tt]emp/CorvaneUninstall-* 2>/dev/null | head -n 1)
check "the uninstaller's copy waits in an administrators' folder below Windows' Temp" test -f "$moved/Uninstall.exe"
"$WINE" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations \
  > "$work/pending.txt" 2>&1
check "Windows is asked to delete it at the next start" grep -q 'CorvaneUninstall-' "$work/pending.txt"
"$WINESERVER" -k
"$WINESERVER" -w
timeout 120 "$WINE" wineboot -r > /dev/null 2>&1
"$WINESERVER" -w
check "after a restart (wineboot -r) nothing of the uninstaller is left" test ! -e "$moved"
[ -e "$moved" ] && { ls -la "$moved"; iconv -f GBK -t UTF-8 "$work/pending.txt"; }

# --- A removal from another volume -------------------------------------------
# Installed on D: (a drive letter of the prefix for a folder of the test's),
# then removed: the uninstaller there goes at once, by its handle, once it
# has ended, and Windows is asked to delete nothing on D: at its next start,
# only the uninstaller's copy in its own Temp.
"$WINESERVER" -p
mkdir -p "$work/d"
ln -sfn "$work/d" "$prefix/dosdevices/d:"
status=0
(cd "$prefix/drive_c" && timeout 300 "$WINE" 'C:\users\Public\Downloads\CorvaneSetup.exe' /S '/D=D:\Corvane' \
  > "$work/install-d.log" 2>&1) || status=$?
check "installed on D: (exit code $status)" test "$status" -eq 0
dapp="$work/d/Corvane/Corvane房产中介系统"
check "its uninstaller lies on D:" test -f "$dapp/Uninstall/Uninstall.exe"
run_unseen "$work/uninstall-d.log" 'D:\Corvane\Corvane房产中介系统\Uninstall\Uninstall.exe' /S '/LOG=C:\remove-d.log'
check "Uninstall.exe /S on D: ends with 0" test "$status" -eq 0
check "its copy finishes the removal" finished remove-d.log
check "the uninstaller on D: is gone" test ! -e "$dapp/Uninstall/Uninstall.exe"
check "and so are the application's folder and the install directory" test ! -e "$work/d/Corvane"
"$WINE" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations \
  > "$work/pending-d.txt" 2>&1
check "no deletion at the next start names a path on D:" bash -c "! grep -qi 'D:' '$work/pending-d.txt'"
copy=$(ls -d "$prefix"/drive_c/windows/[Tt]emp/CorvaneUninstall-* 2>/dev/null | head -n 1)
check "the uninstaller's copy in Windows' Temp is scheduled for deletion, or gone" \
  bash -c "[ -z '$copy' ] || grep -q '$(basename "${copy:-none}")' '$work/pending-d.txt'"
check "the log says where the copy ran" \
  bash -c "iconv -f GBK -t UTF-8 '$prefix/drive_c/remove-d.log' | grep -qF '将在 Windows 下次启动时删除'"
"$WINESERVER" -k
"$WINESERVER" -w

# --- The removal as a user sees it --------------------------------------------
# Installed once more, then removed as from Programs and Features: the
# question, a progress window that names the step (the grid control's
# unregistration made slow to look at it) and that Esc and Alt+F4 leave
# alone, then the closing box.
status=0
(cd "$prefix/drive_c" && timeout 300 "$WINE" 'C:\users\Public\Downloads\CorvaneSetup.exe' /S \
  > /dev/null 2>&1) || status=$?
check "installed once more (exit code $status)" test "$status" -eq 0
# Another program's installation counts the driver too: it must stay.
driver_count=$(query "$counts" | sed -nE 's/^ +(.*\\OdbcFb\.dll) +REG_DWORD +0x1$/\1/p')
check "the driver is counted once ($driver_count)" test -n "$driver_count"
wine_setup reg add "$counts" /v "$driver_count" /t REG_DWORD /d 2 /f "$REG_VIEW"
standin_misbehaves UnregisterDelayMs 8000
(cd "$prefix/drive_c" && exec timeout 300 "$WINE" "$WIN_PROGRAM_FILES\\Corvane软件\\Corvane房产中介系统\\Uninstall\\Uninstall.exe" \
  > "$work/uninstall-shown.log" 2>&1) &
pid=$!
title='^卸载 Corvane房产中介系统$'
question=$(wait_for_window "$title" 60)
check "Uninstall.exe asks first" test -n "$question"
# 是 is the box's default button.
xdotool windowactivate --sync "$question" 2>/dev/null; xdotool key Return
for _ in $(seq 1 50); do
  xdotool search --all --onlyvisible --name "$title" 2>/dev/null | grep -qx "$question" || break
  sleep 0.1
done
progress=$(wait_for_window "$title" 30)
# bar_pixels NAME: how many pixels of the saved picture NAME have the
# colours of the bar's gradient (from 144,0,255 towards 95,0,189).
bar_pixels() {
  /usr/bin/convert "$work/$1.png" -depth 8 txt:- | grep -cE '\((9[5-9]|1[0-3][0-9]|14[0-4]),0,(189|19[0-9]|2[0-4][0-9]|25[0-5])\)'
}
# snap_window ID NAME: saves the picture of window ID as $work/NAME.png.
snap_window() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$work/$2.png"
  [ -n "$shots" ] && cp "$work/$2.png" "$shots/$2.png"
  return 0
}
bar=0
for _ in $(seq 1 40); do
  snap_window "$progress" uninstall-progress
  bar=$(bar_pixels uninstall-progress)
  [ "$bar" -gt 1000 ] && break
  sleep 0.25
done
# Half the bar, 18 pixels high, about 200 wide, when the shared files go.
check "a progress window shows the bar half filled in the wizard's colours ($bar pixels)" \
  test "$bar" -gt 2500 -a "$bar" -lt 4500
# Pressed as a user presses them, with the progress window in front (a key
# sent to a window by id is one Wine may never deliver).
xdotool windowactivate --sync "$progress" 2>/dev/null; xdotool key Escape
xdotool windowactivate --sync "$progress" 2>/dev/null; xdotool key alt+F4
sleep 1
check "Esc and Alt+F4 leave it open while it removes" \
  bash -c "xdotool search --all --onlyvisible --name '$title' | grep -qx '$progress'"
closing=$(wait_for_window "$title" 30 "$progress")
check "a box says how it ended" test -n "$closing"
check "and the progress window is gone by then" \
  bash -c "! xdotool search --all --onlyvisible --name '$title' | grep -qx '$progress'"
[ -n "$closing" ] && snap_window "$closing" uninstall-done
xdotool windowactivate --sync "$closing" 2>/dev/null; xdotool key Return
status=0
wait "$pid" || status=$?
standin_misbehaves UnregisterDelayMs
check "Uninstall.exe ends with 0" test "$status" -eq 0
check "and removed the application" test ! -e "$app/Corvane房产中介系统.exe"
counted=$(query "$counts" | grep -cE '\\OdbcFb\.dll +REG_DWORD +0x1$')
check "the driver another program counts stays, counted once" \
  test -e "$prefix/$UNIX_SYSTEM_DIR/OdbcFb.dll" -a "$counted" -eq 1
check "and so does its driver key" bash -c "'$WINE' reg query '$odbc' $REG_VIEW >/dev/null 2>&1"
check "the grid control nobody else counts is gone" test ! -e "$prefix/$UNIX_SYSTEM_DIR/FlexCell.ocx"
finished ""
log=$(ls -t "$prefix"/drive_c/users/*/Temp/CorvaneUninstall-*.log 2>/dev/null | head -n 1)
check "its log says it is done" bash -c "iconv -f GBK -t UTF-8 '$log' | grep -qF '结果：卸载完成，退出代码 0'"
e2e_end
