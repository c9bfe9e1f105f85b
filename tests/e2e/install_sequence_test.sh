#!/usr/bin/env bash
# The installation for real: the install probe (the wizard's own start-up with
# a watcher that starts the install worker on C:\Program Files\Corvane软件\)
# runs the embedded stand-in payloads under Wine on a private display, checks
# the machine from inside (files, registry, shortcut, COM class, services: the
# program's own view, whichever build it is) and
# ends with the number of failed checks. Then the machine is checked again
# from outside: what must outlive the installer, and what must be gone.
# Programs planted where an unquoted or bare program name would find them
# (C:\Program.exe, regsvr32.exe beside the installer, a reg.bat in the install
# folder, which Wine's cmd.exe looks for in its current folder before PATH)
# must never run.
set -uo pipefail
template=$1
probe=$2
. "$(dirname "$0")/../lib/e2e.sh"
e2e_begin "$template"
# The services started during the install belong to this wineserver: keep it
# up past the installer's end, until the cleanup ends it.
"$WINESERVER" -p

setup_unix="$prefix/drive_c/Setup 安装"
mkdir -p "$setup_unix" "$prefix/drive_c/elsewhere"
cp "$probe" "$setup_unix/CorvaneSetup.exe"
cp "$probe" "$setup_unix/regsvr32.exe"
cp "$probe" "$prefix/drive_c/Program.exe"
mkdir -p "$prefix/drive_c/Program Files/Corvane软件"
printf '@echo ran>"C:\\planted-reg-ran.txt"\r\n' >"$prefix/drive_c/Program Files/Corvane软件/reg.bat"

# Never a pipe: programs the installer starts would keep it open.
(cd "$prefix/drive_c/elsewhere" &&
  timeout 280 "$WINE" 'C:\Setup 安装\CorvaneSetup.exe' >"$work/wine.log" 2>&1)
status=$?
if [ -f "$prefix/drive_c/install-report.txt" ]; then
  iconv -f GBK -t UTF-8 -c "$prefix/drive_c/install-report.txt"
else
  echo "no report; wine log:"
  tail -n 30 "$work/wine.log"
fi
check "every check inside the installer passed (exit code $status)" test "$status" -eq 0

# From outside, with Wine's own tools.
service_running() {
  timeout 60 "$WINE" sc query "$1" >"$work/sc.log" 2>&1 &&
    grep -Eq 'STATE +: +4 +RUNNING' "$work/sc.log"
}
check "the server service still runs after the installer ended" \
  service_running FirebirdServerDefaultInstance
check "the guardian service still runs after the installer ended" \
  service_running FirebirdGuardianDefaultInstance
timeout 60 "$WINE" reg query \
  'HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver' /v DriverODBCVer "$REG_VIEW" \
  >"$work/reg.log" 2>&1
check "reg.exe reads the driver's version 03.51 in the program's registry view ($REG_VIEW)" \
  grep -q 'DriverODBCVer *REG_SZ *03\.51' "$work/reg.log"

dir="$prefix/drive_c/Program Files/Corvane软件"
app="$dir/Corvane房产中介系统"
check "the application is in place" test -s "$app/Corvane房产中介系统.exe"
check "its read-me is in place" test -s "$app/说明.txt"
for name in zj.exe OdbcFb.dll az.cmd zwj.zip; do
  check "no $name left in the install directory" test ! -e "$dir/$name"
done
check "no FlexCell.ocx left beside the installer" test ! -e "$setup_unix/FlexCell.ocx"
link=$(ls "$prefix"/drive_c/users/Public/Desktop/Corvane房产中介系统.lnk 2>/dev/null | head -n 1)
check "the desktop shortcut is a shell link" \
  test "$(head -c 4 "$link" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 4c000000
check "the server's start-menu folder is gone" \
  test ! -e "$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Firebird 2.1 (Win32)"
check "no planted program ran" test ! -e "$prefix/drive_c/planted-program-ran.txt"
check "the reg.bat in the install folder never ran" test ! -e "$prefix/drive_c/planted-reg-ran.txt"
check "the programs' temporary folder below Windows' Temp is gone" \
  bash -c "! ls -d '$prefix'/drive_c/windows/[Tt]emp/CorvaneSetup-* 2>/dev/null | grep -q ."
e2e_end
