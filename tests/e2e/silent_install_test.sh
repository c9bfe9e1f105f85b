#!/usr/bin/env bash
# Unattended installation as a deployment script runs it: /S with a target
# folder holding blanks installs completely with exit code 0 and no window at
# all; /S with a server setup that fails ends with exit code 1 and a log that
# says why; a wrong command line ends with 2.
set -uo pipefail
template=$1
exe=$2
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/wizard_steps.sh"
e2e_begin "$template"
mkdir -p "$prefix/drive_c/users/Public/Downloads"
cp "$exe" "$prefix/drive_c/users/Public/Downloads/CorvaneSetup.exe"

# silent ARGUMENTS...: runs the installer with them while watching the
# display; $status is its exit code, $windows the visible windows seen.
silent() { run_unseen "$work/silent.log" 'C:\users\Public\Downloads\CorvaneSetup.exe' "$@"; }

"$WINESERVER" -p
target='C:\某 目录\x'
unix_target="$prefix/drive_c/某 目录/x"
silent /S "/D=$target"
check "/S /D=$target ends with exit code 0" test "$status" -eq 0
check "and shows no window at all" test "$windows" -eq 0
check "the application is installed there" test -f "$unix_target/Corvane房产中介系统/Corvane房产中介系统.exe"
check "the temporary files are gone" test ! -e "$unix_target/zwj.zip" -a ! -e "$unix_target/az.cmd"
check "the desktop shortcut exists on the all-users desktop" bash -c "ls '$prefix'/drive_c/users/Public/Desktop/ | grep -qx 'Corvane房产中介系统.lnk'"
check "the grid control is registered" \
  bash -c "'$WINE' reg query 'HKCR\\CLSID\\{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}\\InprocServer32' $REG_VIEW >/dev/null 2>&1"
check "the log says it installed" log_says '结果：安装完成，退出代码 0'
"$WINESERVER" -k

# A fresh machine again, so that the server setup has to run.
e2e_cleanup
e2e_begin "$template"
mkdir -p "$prefix/drive_c/users/Public/Downloads"
cp "$exe" "$prefix/drive_c/users/Public/Downloads/CorvaneSetup.exe"
"$WINESERVER" -p
standin_misbehaves SetupExit 3
silent /S '/LOG=C:\users\Public\安装日志.log'
standin_misbehaves SetupExit
check "/S with a failing server setup ends with exit code 1" test "$status" -eq 1
check "and shows no window, no box" test "$windows" -eq 0
log=$(iconv -f GBK -t UTF-8 "$prefix/drive_c/users/Public/安装日志.log" 2>/dev/null)
check "the log goes where /LOG= says and names the setup's exit code" grep -q '已结束，退出代码 3' <<<"$log"
check "and why the installation failed" grep -q '数据库服务器没有安装成功' <<<"$log"
check "nothing of the application is installed" \
  test ! -e "$prefix/$UNIX_PROGRAM_FILES/Corvane软件/Corvane房产中介系统"

# Every command line that asks for silence gets none of the wizard's boxes,
# whatever else is wrong with it; /? never installs.
for line in '/S /X' '/D=C:\x /S' '/S/D=C:\x' '/LOG="C:\logs\x.log /S'; do
  # shellcheck disable=SC2086  # the words of the line, as a launcher passes them
  silent $line
  check "$line ends with exit code 2 and no window" test "$status" -eq 2 -a "$windows" -eq 0
done
silent /S /?
check "/S /? ends with exit code 0 and no window" test "$status" -eq 0 -a "$windows" -eq 0
check "and installs nothing" test ! -e "$prefix/$UNIX_PROGRAM_FILES/Corvane软件/Corvane房产中介系统"
# A relative /LOG= is the caller's: the folder the launcher started it in.
silent /S '/LOG=relative.log' '/D=C:\x'
check "a relative /LOG= lands in the caller's folder" test -f "$prefix/drive_c/relative.log"
"$WINESERVER" -k
e2e_end
