#!/bin/bash
# Checks the x86_64 stand-in payloads under Wine, in a fresh prefix of its own.
#
# usage: check_standins.sh PAYLOAD_DIR
#   PAYLOAD_DIR: the standin-payloads folder of an x86_64 build
#                (zj.exe, OdbcFb.dll, zwj.zip, FlexCell.ocx).
#
# What it checks, in order (it stops at the first failed check):
#   - the folder holds exactly the four payload files; the three programs are
#     x86-64 PE files that import only Windows system DLLs, with the expected
#     undecorated exports;
#   - zwj.zip is shaped like the application archive (check_app_archive.py);
#   - zj.exe /silent, run three times from a folder whose name has a blank and
#     Chinese characters (fresh machine; both services running; the guardian
#     stopped), ends with 0 and leaves both services RUNNING with the expected
#     configuration, the server program in place, the instance registry value
#     and the start-menu folder "Firebird 2.1 (Win32)" with its shortcut;
#   - a stop request really stops a service, and a setup that cannot write its
#     program file ends with exit code 2;
#   - FlexCell.ocx registers with regsvr32 /s, after which the wizard's probe
#     (CoCreateInstance with CLSCTX_ALL, then OleRun) succeeds, the control
#     counts its objects and locks correctly, and unregistering removes the
#     class again so that the probe fails;
#   - OdbcFb.dll loads and its exports answer.
# Every Wine call is bounded by a time-out. The prefix and its wineserver are
# removed at the end, whatever happened. The last line is "N passed, N failed".
set -u

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 PAYLOAD_DIR (the x86_64 standin-payloads folder)" >&2
  exit 2
fi
payloads=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

wine=/usr/lib/wine/wine64
python=/usr/bin/python3
[ -x "$python" ] || python=python3
cross=x86_64-w64-mingw32

class='{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}'
services=(FirebirdServerDefaultInstance FirebirdGuardianDefaultInstance)
setup_folder_unix='Corvane 安装'
setup_folder='C:\Corvane 安装'
server_exe='C:\Program Files\Firebird\Firebird_2_1\bin\fbserver.exe'

passed=0
failed=0
work=$(mktemp -d /tmp/standins-check.XXXXXX)
logs=$work/logs
mkdir -p "$logs"

export WINEPREFIX=$work/prefix
export WINEARCH=win64
export WINEDEBUG=-all
export LANG=zh_CN.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# No display: nothing here may open a window, and a window that opens anyway
# then fails instead of waiting for a click.
unset DISPLAY

drive_c=$WINEPREFIX/drive_c
programs="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
menu_folder="$programs/Firebird 2.1 (Win32)"

# Ends the prefix's wineserver (and with it every service) and removes the prefix.
cleanup() {
  if [ -d "$WINEPREFIX" ]; then
    timeout 30 wineserver -k >/dev/null 2>&1
    timeout 30 wineserver -w >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Prints the summary line and ends the script with status $1.
finish() {
  echo "$passed passed, $failed failed"
  exit "$1"
}

# Records a passed check.
pass() {
  passed=$((passed + 1))
  echo "ok: $*"
}

# Records a failed check, shows the message (and a log, if given) and stops.
fail() {
  failed=$((failed + 1))
  echo "FAIL: $1"
  if [ $# -ge 2 ] && [ -s "$2" ]; then
    echo "---- ${2##*/} ----"
    iconv -f GBK -t UTF-8 -c "$2" | tail -n 20
    echo "----"
  fi
  finish 1
}

# Runs a Windows program under wine64 with a time-out of $1 seconds, output in
# the log file $2 (never a pipe: Wine's background processes would hold it).
run_wine() {
  local seconds=$1 log=$2
  shift 2
  timeout -k 5 "$seconds" "$wine" "$@" >"$log" 2>&1
}

# True when `sc query` reports the service $1 in state $2 (RUNNING, STOPPED).
service_state_is() {
  local log="$logs/sc-query-$1.log"
  run_wine 30 "$log" sc query "$1" && grep -Eq "STATE +: +[0-9]+ +$2" "$log"
}

# Waits up to $3 seconds for service $1 to reach state $2.
wait_service_state() {
  local deadline=$((SECONDS + $3))
  until service_state_is "$1" "$2"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.5
  done
}

# Prints the data of value $2 (/ve for the default value) of registry key $1.
reg_value() {
  local log="$logs/reg-query.log"
  if [ "$2" = /ve ]; then
    run_wine 30 "$log" reg query "$1" /ve || return 1
  else
    run_wine 30 "$log" reg query "$1" /v "$2" || return 1
  fi
  iconv -f GBK -t UTF-8 -c "$log" | tr -d '\r' |
    sed -n 's/^ *[^ ].* \{4\}REG_[A-Z_]* \{4\}//p' | head -n 1
}

# ---------------------------------------------------------------- static checks

for tool in "$wine" wineserver "$python" iconv timeout; do
  command -v "$tool" >/dev/null 2>&1 || fail "required program $tool is missing"
done
locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$' ||
  fail "locale zh_CN.UTF-8 is not generated (localedef -i zh_CN -f UTF-8 zh_CN.UTF-8)"
command -v "$cross-objdump" >/dev/null 2>&1 || fail "$cross-objdump is missing"
command -v "$cross-g++" >/dev/null 2>&1 || fail "$cross-g++ is missing (needed for the probe)"

listing=$(cd "$payloads" && ls -A | LC_ALL=C sort | tr '\n' ' ')
[ "$listing" = "FlexCell.ocx OdbcFb.dll zj.exe zwj.zip " ] ||
  fail "payload folder should hold exactly FlexCell.ocx OdbcFb.dll zj.exe zwj.zip, holds: $listing"
pass "payload folder holds exactly the four files"

system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|shlwapi|msvcrt|comctl32|comdlg32|version|winmm|rpcrt4)\.dll$'
for file in zj.exe OdbcFb.dll FlexCell.ocx; do
  dump=$logs/objdump-$file.log
  LC_ALL=C "$cross-objdump" -p "$payloads/$file" >"$dump" 2>&1 || fail "$file is not a PE file" "$dump"
  grep -q 'file format pei-x86-64' "$dump" || fail "$file is not an x86-64 PE file" "$dump"
  while read -r dll; do
    echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system_dlls" ||
      fail "$file imports $dll, which is not a Windows system DLL"
  done < <(sed -n 's/^\tDLL Name: //p' "$dump")
  pass "$file: x86-64, imports only Windows system DLLs ($(sed -n 's/^\tDLL Name: //p' "$dump" | tr '\n' ' '))"
done
for export in OdbcFb.dll:SQLAllocHandle OdbcFb.dll:SQLFreeHandle \
              FlexCell.ocx:DllRegisterServer FlexCell.ocx:DllUnregisterServer \
              FlexCell.ocx:DllGetClassObject FlexCell.ocx:DllCanUnloadNow; do
  file=${export%%:*}
  name=${export#*:}
  grep -Eq "^\s+\[ *[0-9]+\] $name$" "$logs/objdump-$file.log" ||
    fail "$file does not export $name undecorated"
done
pass "OdbcFb.dll and FlexCell.ocx export their entry points undecorated"

"$python" "$here/check_app_archive.py" "$payloads/zwj.zip" >"$logs/archive.log" 2>&1 ||
  fail "zwj.zip is not shaped like the application archive" "$logs/archive.log"
pass "zwj.zip: $(tail -n 1 "$logs/archive.log")"

"$cross-g++" -std=c++17 -Wall -Wextra -Werror -Os -static -s -o "$work/com_probe.exe" \
  "$here/com_probe.cpp" -lole32 -luuid >"$logs/probe-build.log" 2>&1 ||
  fail "the probe program does not build" "$logs/probe-build.log"

# ---------------------------------------------------------------- the prefix

mkdir -p "$WINEPREFIX"
timeout 30 wineserver -p >"$logs/wineserver.log" 2>&1 || fail "wineserver -p failed" "$logs/wineserver.log"
run_wine 180 "$logs/wineboot.log" wineboot --init || fail "wineboot --init failed" "$logs/wineboot.log"
# Initialising a new prefix under a persistent wineserver leaves two
# services.exe behind, and StartService then times out. Restart the server
# once so that exactly one service control manager runs.
timeout 30 wineserver -k >/dev/null 2>&1
timeout 30 wineserver -w >/dev/null 2>&1
timeout 30 wineserver -p >"$logs/wineserver.log" 2>&1 || fail "wineserver -p failed" "$logs/wineserver.log"
[ -d "$programs" ] || fail "the all-users programs folder is not at $programs"
pass "fresh prefix ready"

mkdir -p "$drive_c/$setup_folder_unix"
cp "$payloads"/* "$work/com_probe.exe" "$drive_c/$setup_folder_unix/"

# ---------------------------------------------------------------- zj.exe

# Runs zj.exe with option $1 and checks everything it must leave behind.
check_server_setup() {
  local option=$1 situation=$2 log="$logs/zj-${1#/}.log"
  run_wine 60 "$log" "$setup_folder\\zj.exe" "$option"
  local status=$?
  [ $status -eq 0 ] || fail "zj.exe $option ($situation) ended with exit code $status" "$log"
  for service in "${services[@]}"; do
    service_state_is "$service" RUNNING ||
      fail "after zj.exe $option ($situation) $service is not RUNNING" "$logs/sc-query-$service.log"
    local key="HKLM\\System\\CurrentControlSet\\Services\\$service"
    local image start type
    image=$(reg_value "$key" ImagePath)
    start=$(reg_value "$key" Start)
    type=$(reg_value "$key" Type)
    [ "$image" = "\"$server_exe\" $service" ] ||
      fail "$service has command line [$image], expected [\"$server_exe\" $service]"
    [ "$start" = 0x2 ] && [ "$type" = 0x10 ] ||
      fail "$service: Start=$start Type=$type, expected 0x2 (automatic) and 0x10 (own process)"
  done
  head -c 2 "$drive_c/Program Files/Firebird/Firebird_2_1/bin/fbserver.exe" 2>/dev/null | grep -q MZ ||
    fail "the server program fbserver.exe is missing"
  [ "$(reg_value 'HKLM\SOFTWARE\Firebird Project\Firebird Server\Instances' DefaultInstance)" = \
    'C:\Program Files\Firebird\Firebird_2_1\' ] || fail "instance registry value DefaultInstance is wrong"
  local link="$menu_folder/Firebird Server Manager.lnk"
  [ -f "$link" ] || fail "after zj.exe $option the shortcut $link is missing"
  # A shell link starts with its header size 0x4C and the link class GUID.
  [ "$(head -c 20 "$link" | od -An -tx1 | tr -d ' \n')" = \
    4c0000000114020000000000c000000000000046 ] || fail "$link is not a shell link"
  grep -aqF 'fbserver.exe' "$link" || fail "$link does not point at fbserver.exe"
  pass "zj.exe $option ($situation): exit 0, both services RUNNING and configured, program, registry and start-menu folder in place"
}

check_server_setup /silent "fresh machine"
# The wizard removes the start-menu folder after the setup; a second setup
# must make it again, and must replace the program of the running services.
rm -rf "$menu_folder"
check_server_setup /SILENT "both services running"

run_wine 30 "$logs/sc-stop.log" sc stop FirebirdGuardianDefaultInstance
wait_service_state FirebirdGuardianDefaultInstance STOPPED 10 ||
  fail "FirebirdGuardianDefaultInstance did not stop within 10 s of a stop request" "$logs/sc-query-FirebirdGuardianDefaultInstance.log"
service_state_is FirebirdServerDefaultInstance RUNNING ||
  fail "stopping the guardian stopped the server too"
pass "a stop request stops one service and leaves the other running"
check_server_setup /Silent "guardian stopped"

# A setup that cannot write its program must say so through its exit code
# (2: program folder or file); here a file stands where the bin folder goes.
bin="$drive_c/Program Files/Firebird/Firebird_2_1/bin"
mv "$bin" "$bin.saved" && : >"$bin"
run_wine 60 "$logs/zj-blocked.log" "$setup_folder\\zj.exe" /silent
status=$?
[ $status -eq 2 ] || fail "zj.exe with its program folder blocked ended with $status, expected 2" "$logs/zj-blocked.log"
pass "zj.exe reports a program folder it cannot create with exit code 2"

# ---------------------------------------------------------------- FlexCell.ocx

probe() {
  run_wine 60 "$logs/probe-$1.log" "$setup_folder\\com_probe.exe" "$@"
}

probe create
status=$?
[ $status -eq 1 ] || fail "before registration the probe should fail to create the class (exit $status)" "$logs/probe-create.log"
pass "before registration the grid class cannot be created"

cp "$payloads/FlexCell.ocx" "$drive_c/windows/system32/FlexCell.ocx"
run_wine 60 "$logs/regsvr32.log" regsvr32 /s 'C:\windows\system32\FlexCell.ocx' ||
  fail "regsvr32 /s FlexCell.ocx failed" "$logs/regsvr32.log"
name=$(reg_value "HKCR\\CLSID\\$class" /ve)
server=$(reg_value "HKCR\\CLSID\\$class\\InprocServer32" /ve)
model=$(reg_value "HKCR\\CLSID\\$class\\InprocServer32" ThreadingModel)
[ -n "$name" ] || fail "HKCR\\CLSID\\$class has no name after registration"
[ "$(echo "$server" | tr 'A-Z' 'a-z')" = 'c:\windows\system32\flexcell.ocx' ] ||
  fail "InprocServer32 is [$server], expected C:\\windows\\system32\\FlexCell.ocx"
[ "$model" = Apartment ] || fail "ThreadingModel is [$model], expected Apartment"
pass "regsvr32 /s registered the class ($name, $server, $model)"

probe create || fail "CoCreateInstance(CLSCTX_ALL) + OleRun on the registered class failed" "$logs/probe-create.log"
pass "the wizard's probe creates and runs the grid object"
probe counting 'C:\windows\system32\FlexCell.ocx' ||
  fail "the grid control's object and lock counting is wrong" "$logs/probe-counting.log"
pass "DllCanUnloadNow follows objects, factory references and locks"

run_wine 60 "$logs/regsvr32-u.log" regsvr32 /u /s 'C:\windows\system32\FlexCell.ocx' ||
  fail "regsvr32 /u /s FlexCell.ocx failed" "$logs/regsvr32-u.log"
run_wine 30 "$logs/reg-gone.log" reg query "HKCR\\CLSID\\$class" &&
  fail "HKCR\\CLSID\\$class is still there after unregistering"
run_wine 30 "$logs/reg-gone.log" reg query 'HKCR\FlexCell.Grid' &&
  fail "the ProgID key is still there after unregistering"
probe create
status=$?
[ $status -eq 1 ] || fail "after unregistering the probe should fail again (exit $status)" "$logs/probe-create.log"
pass "unregistering removes the class and its ProgID"

# ---------------------------------------------------------------- OdbcFb.dll

cp "$payloads/OdbcFb.dll" "$drive_c/windows/system32/OdbcFb.dll"
probe odbc 'C:\windows\system32\OdbcFb.dll' || fail "OdbcFb.dll does not load or answer" "$logs/probe-odbc.log"
pass "OdbcFb.dll loads from the system folder and its exports answer"

finish 0
