#!/usr/bin/env bash
# The whole wizard as a user runs it, under Wine on Xvfb: Next, Next, the
# preset path, Install, the progress bar, Finish; then the machine it changed:
# the application folder, the ODBC driver and its registry key, the desktop
# shortcut, the database services, the start-menu folder removed, the grid
# control registered; Finish opens the read-me and starts the application.
# The places are those of the build's program (tests/lib/wine-env.sh): a
# 32-bit installer on 64-bit Windows installs under Program Files (x86), puts
# the driver in the 32-bit system folder and writes the 32-bit registry view.
# Screenshots of every page go to $3 when given.
set -uo pipefail
template=$1
exe=$2
shots=${3:-}
. "$(dirname "$0")/../lib/e2e.sh"
e2e_begin "$template"
[ -n "$shots" ] && mkdir -p "$shots"
. "$(dirname "$0")/wizard_steps.sh"  # snap also copies each picture to $shots
reg_value() {  # reg_value KEY VALUE: the data reg.exe shows in the program's view, or nothing
  # A query changes nothing: one that a loaded Wine failed (reg.exe itself,
  # not the value) is made once more, after saying what it printed.
  local status=0
  "$WINE" reg query "$1" /v "$2" "$REG_VIEW" > "$work/reg.txt" 2> "$work/reg-error.txt" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "reg query $2 ended with $status: $(tr -d '\r' < "$work/reg-error.txt" | head -n 3); once more" >&2
    "$WINE" reg query "$1" /v "$2" "$REG_VIEW" > "$work/reg.txt" 2>/dev/null || true
  fi
  iconv -f GBK -t UTF-8 "$work/reg.txt" | tr -d '\r' | awk -v v="$2" '$1 == v {print $3}'
}

"$WINESERVER" -p  # the database services live as long as the server
# The installer lies in a download folder of its own, as a user would start it.
wizard_start "$exe"
check "the wizard window appears" test -n "$window"
[ -n "$window" ] || { e2e_end; exit 1; }
snap 1-welcome

click 426 307  # 下一步
# The licence box has come to rest when its bottom edge reaches the panel's.
check "Next brings the licence page" wait_for_pixel 2-licence 20 200 320 "128,224,0"
sleep 0.5
check "the licence page shows its scroll bar where the welcome panel was plain green" \
  differs "$(at 2-licence 349 200)" "128,224,0" 8
click 426 307
check "Next again brings the path page with 安装 in place of 下一步" \
  wait_for_pixel 3-path 20 426 307 "$(asset_pixel install.jpg 55 20)"
check "the path box is white" colour_near "$(at 3-path 265 204)" "255,255,255" 0

click 426 307  # 安装
check "Install brings the progress page" wait_for_pixel 4-progress 20 368 168 "255,255,255"
check "the Finish button appears when the installation is done" \
  wait_for_pixel 5-done 300 243 221 "$(asset_pixel finish.jpg 125 35)"
check "the bar is full: its right end has the gradient's last colour" \
  colour_near "$(at 5-done 366 170)" "96,0,190" 2

unix_app="$prefix/$UNIX_PROGRAM_FILES/Corvane软件/Corvane房产中介系统"
check "the application is extracted under $WIN_PROGRAM_FILES" test -f "$unix_app/Corvane房产中介系统.exe"
check "the read-me is extracted" test -f "$unix_app/说明.txt"
check "the temporary files are gone" \
  bash -c "! ls '$prefix/$UNIX_PROGRAM_FILES/Corvane软件' | grep -qiE '^(zj.exe|OdbcFb.dll|az.cmd|zwj.zip)$'"
check "the ODBC driver is in the program's system folder ($UNIX_SYSTEM_DIR)" \
  test -f "$prefix/$UNIX_SYSTEM_DIR/OdbcFb.dll"
odbc='HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver'
# The script writes %windir%\system32\odbcFb.dll as text: the same for both builds.
driver_path='C:\windows\system32\odbcFb.dll'
for pair in UsageCount=0x1 "Driver=$driver_path" "Setup=$driver_path" 'FileExtns=*.fdb,*gdb' \
            APILevel=1 ConnectFunctions=YYY FileUsage=0 DriverODBCVer=03.51 SQLLevel=1; do
  check "the driver's key holds ${pair%%=*} = ${pair#*=} (registry view $REG_VIEW)" test "$(reg_value "$odbc" "${pair%%=*}")" = "${pair#*=}"
done
check "the desktop shortcut exists on the all-users desktop" bash -c "ls '$prefix'/drive_c/users/Public/Desktop/ | grep -qx 'Corvane房产中介系统.lnk'"
check "the start-menu folder of the database server is gone" \
  test ! -e "$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Firebird 2.1 (Win32)"
check "the grid control is registered (registry view $REG_VIEW)" \
  bash -c "'$WINE' reg query 'HKCR\\CLSID\\{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}\\InprocServer32' $REG_VIEW > '$work/grid.txt' 2>&1"
for service in FirebirdServerDefaultInstance FirebirdGuardianDefaultInstance; do
  "$WINE" sc query "$service" > "$work/sc.txt" 2>&1
  check "$service runs" grep -q RUNNING "$work/sc.txt"
done

click 243 221  # 完成打开
wizard_wait
check "Finish ends the wizard with exit code 0" test "$wizard_status" -eq 0
check "Finish starts the application" test -n "$(wait_for_window '^Corvane房产中介系统$' 30)"
check "Finish opens the read-me" test -n "$(wait_for_window '说明' 30)"
# Wine's desktop answers as a shell, and it runs as the installer's own
# account with the installer's elevation (Wine has one account and one kind of
# token): both were opened directly, and the log says why.
finish_log=$(cat "$prefix"/drive_c/users/*/Temp/CorvaneSetup-*.log 2>/dev/null | iconv -f GBK -t UTF-8)
check "the log says both were opened directly, the desktop's shell running as the installer's own account" \
  test "$(grep -c '完成：直接打开 .*（桌面外壳以安装程序自己的账户和权限运行' <<<"$finish_log")" -eq 2
"$WINESERVER" -k
e2e_end
