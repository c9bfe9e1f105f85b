#!/usr/bin/env bash
# Nothing of the agency's is lost, and nothing is left half done, under Wine:
#  - removed and installed again: the database and the settings the user
#    changed stay byte for byte, the program files are the archive's again;
#  - an upgrade killed from outside before it ended (every application file
#    already replaced, the grid control being registered), after which the
#    agency works on in the half-upgraded application: the next start of the
#    installer first puts the previous version back (its program runs) but
#    for the database and settings worked on since, which stay byte for byte
#    with the earlier version's beside them (.安装前), says so, and an
#    installation then upgrades;
#  - a first installation that fails late (the grid control cannot be
#    staged) leaves no file, key, count, shortcut or entry of ours;
#  - a removal killed halfway (while the grid control is unregistered) and
#    run again releases every count once: a driver another program counts
#    stays, with its key.
# usage: journal_test.sh TEMPLATE EXE [SCREENSHOTS]
set -uo pipefail
template=$1
exe=$2
shots=${3:-}
. "$(dirname "$0")/../lib/e2e.sh"
e2e_begin "$template"

setup='C:\users\Public\Downloads\CorvaneSetup.exe'
install_dir="$prefix/$UNIX_PROGRAM_FILES/Corvane软件"
app="$install_dir/Corvane房产中介系统"
uninstaller="$WIN_PROGRAM_FILES\\Corvane软件\\Corvane房产中介系统\\Uninstall\\Uninstall.exe"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvaneSetup'
counts='HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs'
odbc='HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver'
pointer='HKLM\SOFTWARE\CorvaneSetup'
grid_class='HKCR\CLSID\{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}'
system_dir="$prefix/$UNIX_SYSTEM_DIR"

present() { "$WINE" reg query "$1" "$REG_VIEW" > /dev/null 2>&1; }
missing() { ! present "$1"; }
no_counts() { ! query "$counts" | grep -qiE 'OdbcFb|FlexCell'; }
no_journal_folder() { ! ls -d "$prefix"/drive_c/windows/[Tt]emp/CorvaneJournal-* 2>/dev/null | grep -q .; }
# count FILE: the SharedDLLs count of the system folder's FILE, "" when none.
count() { query "$counts" | grep -iF "\\$1 " | sed -nE 's/.*REG_DWORD +0x([0-9a-f]+)$/\1/p'; }
install_silently() {
  status=0
  (cd "$prefix/drive_c" && timeout 300 "$WINE" "$setup" /S "$@" > "$work/install.log" 2>&1) || status=$?
}
last_log() { ls -t "$prefix"/drive_c/users/*/Temp/CorvaneSetup-*.log 2>/dev/null | head -n 1 | xargs -r iconv -f GBK -t UTF-8; }
# own_processes PATTERN: the processes of this test's prefix whose command line
# matches (other tests may run Wine programs of the same names meanwhile).
own_processes() {
  local pid
  for pid in $(pgrep -f "$1" 2>/dev/null); do
    tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && echo "$pid"
  done
}
running() { [ -n "$(own_processes "$1")" ]; }
# kill_program PATTERN: ends this test's Windows process whose command line
# matches, as a power cut would.
kill_program() { own_processes "$1" | xargs -r kill -KILL 2>/dev/null; }

"$WINESERVER" -p
mkdir -p "$prefix/drive_c/users/Public/Downloads"
cp "$exe" "$prefix/drive_c/users/Public/Downloads/CorvaneSetup.exe"

# --- Removed, then installed again --------------------------------------------
install_silently
check "the first installation ends with 0" test "$status" -eq 0
cp "$app/Corvane房产中介系统.exe" "$work/shipped.exe"
cp "$app/DATA.FDB" "$work/stock.fdb"
cp "$app/Config.ini" "$work/stock.ini"
printf 'rows of a day\r\n' >> "$app/DATA.FDB"
sed -i 's/Branch=/Branch=X/' "$app/Config.ini"
cp "$app/DATA.FDB" "$work/DATA.FDB"
cp "$app/Config.ini" "$work/Config.ini"
status=0
"$WINE" "$uninstaller" /S > /dev/null 2>&1 || status=$?
check "the removal ends with 0" test "$status" -eq 0
check "it kept the changed database and settings" test -f "$app/DATA.FDB" -a -f "$app/Config.ini"
check "and took the program away" test ! -e "$app/Corvane房产中介系统.exe"
install_silently
check "installing again ends with 0" test "$status" -eq 0
check "the database the removal kept is as it was" cmp -s "$app/DATA.FDB" "$work/DATA.FDB"
check "the settings are as they were" cmp -s "$app/Config.ini" "$work/Config.ini"
check "the program file is the archive's again" cmp -s "$app/Corvane房产中介系统.exe" "$work/shipped.exe"
last_log > "$work/again.txt"
check "the log names the kept database" grep -qF "DATA.FDB" "$work/again.txt"

# --- An upgrade killed before it ended -----------------------------------------
# The installed program becomes an "older version" (bytes added at its end,
# which Windows ignores), and the grid control must be registered again, so
# that the upgrade replaces the program and then waits in regsvr32.
printf 'older version' >> "$app/Corvane房产中介系统.exe"
cp "$app/Corvane房产中介系统.exe" "$work/older.exe"
# The database and settings become the earlier version's stock, as its
# record says it installed them: the upgrade replaces them with this one's.
printf 'earlier stock database' > "$app/DATA.FDB"
printf '[Earlier]\r\n' > "$app/Config.ini"
cp "$app/DATA.FDB" "$work/earlier.fdb"
cp "$app/Config.ini" "$work/earlier.ini"
python3 - "$app/Uninstall/Uninstall.dat" "$app/DATA.FDB" "$app/Config.ini" <<'PY'
import sys, zlib
record, files = sys.argv[1], sys.argv[2:]
lines = open(record, 'rb').read().split(b'\r\n')
for path in files:
    data = open(path, 'rb').read()
    name = path.rsplit('/', 1)[1].encode()
    for i, line in enumerate(lines):
        parts = line.split(b' ', 3)
        if parts[0] == b'F' and parts[3].endswith(b'\\' + name):
            lines[i] = b'F %d %08x %s' % (len(data), zlib.crc32(data), parts[3])
open(record, 'wb').write(b'\r\n'.join(lines))
PY
"$WINE" reg delete "$grid_class" /f "$REG_VIEW" > /dev/null 2>&1
# The emulated 32-bit Wine on a loaded machine may take minutes to get there:
# the wait is by the clock.
standin_misbehaves RegisterDelayMs 15000
(cd "$prefix/drive_c" && exec timeout 400 "$WINE" "$setup" /S > /dev/null 2>&1) &
upgrade=$!
replaced=no
deadline=$((SECONDS + 300))
while [ "$SECONDS" -lt "$deadline" ]; do
  if cmp -s "$app/Corvane房产中介系统.exe" "$work/shipped.exe" && running regsvr32; then
    replaced=yes
    break
  fi
  sleep 0.2
done
check "the upgrade replaced the program and registers the grid control" test "$replaced" = yes
check "and the earlier stock database with this version's" cmp -s "$app/DATA.FDB" "$work/stock.fdb"
# The power cut ends regsvr32 too (it would hold the installer's mutex).
kill_program 'CorvaneSetup.exe'
kill_program regsvr32
kill -KILL "$upgrade" 2>/dev/null
wait "$upgrade" 2>/dev/null
for _ in $(seq 1 300); do running regsvr32 || break; sleep 0.1; done
standin_misbehaves RegisterDelayMs
check "the killed upgrade left its journal named in the registry" present "$pointer"
# Days of work in the half-upgraded application.
printf 'rows entered after the cut\r\n' >> "$app/DATA.FDB"
printf 'Edited=after the cut\r\n' >> "$app/Config.ini"
cp "$app/DATA.FDB" "$work/DATA.FDB"
cp "$app/Config.ini" "$work/Config.ini"
# The installer started again: before its wizard, it puts the previous
# version back and says so.
(cd "$prefix/drive_c" && exec timeout 300 "$WINE" "$setup" > /dev/null 2>&1) &
wizard=$!
box=$(wait_for_window '^提示$' 120)
check "the next start says the interrupted installation was undone" test -n "$box"
if [ -n "$box" ] && [ -n "$shots" ]; then
  mkdir -p "$shots"
  sleep 0.5
  import -window root "$shots/interrupted-undone.png" 2>/dev/null
fi
check "the previous version's program is back" cmp -s "$app/Corvane房产中介系统.exe" "$work/older.exe"
check "the database worked on since the cut stays byte for byte" cmp -s "$app/DATA.FDB" "$work/DATA.FDB"
check "and so do the settings" cmp -s "$app/Config.ini" "$work/Config.ini"
check "the earlier version's database lies beside it" cmp -s "$app/DATA.FDB.安装前" "$work/earlier.fdb"
check "and its settings" cmp -s "$app/Config.ini.安装前" "$work/earlier.ini"
last_log > "$work/undone.txt"
check "the log names both" grep -qF "DATA.FDB；安装前的文件放在" "$work/undone.txt"
check "the journal is gone" missing "$pointer"
(cd "$prefix/drive_c" && exec "$WINE" "$(printf '%s' "$WIN_PROGRAM_FILES\\Corvane软件\\Corvane房产中介系统\\Corvane房产中介系统.exe")" \
  > /dev/null 2>&1) &
previous=$!
previous_window=$(wait_for_window '^Corvane房产中介系统$' 60)
check "and it starts" test -n "$previous_window"
[ -n "$previous_window" ] && xdotool windowkill "$previous_window" 2>/dev/null
kill "$previous" 2>/dev/null
wait "$previous" 2>/dev/null
[ -n "$box" ] && { xdotool windowactivate --sync "$box" 2>/dev/null; xdotool key Return; }
window=$(wait_for_window '^Corvane房产中介系统 安装$|安装' 60)
xdotool key Escape 2>/dev/null
sleep 1
kill "$wizard" 2>/dev/null
wait "$wizard" 2>/dev/null
install_silently
check "then the upgrade runs through" test "$status" -eq 0
check "and the program is the new one" cmp -s "$app/Corvane房产中介系统.exe" "$work/shipped.exe"
check "the database is still the user's" cmp -s "$app/DATA.FDB" "$work/DATA.FDB"
check "and the settings" cmp -s "$app/Config.ini" "$work/Config.ini"
check "the counts are still one each" test "$(count OdbcFb.dll)" = 1 -a "$(count FlexCell.ocx)" = 1

# --- A removal killed halfway, and run again -----------------------------------
# Another program counts the driver too.
driver_value=$(query "$counts" | sed -nE 's/^ +(.*\\OdbcFb\.dll) +REG_DWORD.*/\1/p')
wine_setup reg add "$counts" /v "$driver_value" /t REG_DWORD /d 2 /f "$REG_VIEW"
check "another program's count is added to ours (2)" test "$(count OdbcFb.dll)" = 2
standin_misbehaves UnregisterDelayMs 15000
(cd "$prefix/drive_c" && exec timeout 300 "$WINE" "$uninstaller" /S > /dev/null 2>&1) &
removal=$!
unregistering=no
for _ in $(seq 1 600); do
  running regsvr32 && { unregistering=yes; break; }
  sleep 0.1
done
check "the removal reached the grid control" test "$unregistering" = yes
check "by then it released the driver's count once" test "$(count OdbcFb.dll)" = 1
kill_program 'Uninstall.exe'
kill_program regsvr32
kill -KILL "$removal" 2>/dev/null
wait "$removal" 2>/dev/null
for _ in $(seq 1 300); do running regsvr32 || break; sleep 0.1; done
standin_misbehaves UnregisterDelayMs
status=0
"$WINE" "$uninstaller" /S > /dev/null 2>&1 || status=$?
check "run again, the removal ends with 0" test "$status" -eq 0
check "the driver another program counts stays" test -f "$system_dir/OdbcFb.dll"
check "counted once for it (1)" test "$(count OdbcFb.dll)" = 1
check "with its key" present "$odbc"
check "the grid control is gone" test ! -e "$system_dir/FlexCell.ocx" -a -z "$(count FlexCell.ocx)"
check "the entry is gone" missing "$key"
check "the user's database stays" cmp -s "$app/DATA.FDB" "$work/DATA.FDB"
"$WINESERVER" -k

# --- A first installation that fails late ---------------------------------------
e2e_cleanup
e2e_begin "$template"
"$WINESERVER" -p
mkdir -p "$prefix/drive_c/users/Public/Downloads"
cp "$exe" "$prefix/drive_c/users/Public/Downloads/CorvaneSetup.exe"
# A folder where the grid control is staged beside the installer: its last
# step but one fails, after the driver, its key, the files and the shortcut.
mkdir "$prefix/drive_c/users/Public/Downloads/FlexCell.ocx"
install_silently '/LOG=C:\failed.log'
check "when the grid control cannot be staged the installation ends with 1" test "$status" -eq 1
iconv -f GBK -t UTF-8 "$prefix/drive_c/failed.log" > "$work/failed.txt" 2>/dev/null
[ -n "${JOURNAL_TEST_SHOW_LOG:-}" ] && cat "$work/failed.txt"
check "the log says everything was undone" grep -qF '已恢复到安装前的状态' "$work/failed.txt"
check "no install folder is left" test ! -e "$install_dir"
check "no driver in the system folder" test ! -e "$system_dir/OdbcFb.dll"
check "no grid control" test ! -e "$system_dir/FlexCell.ocx"
check "no driver key" missing "$odbc"
check "no counts" no_counts
check "no shortcut" bash -c "! ls '$prefix'/drive_c/users/*/Desktop/ 2>/dev/null | grep -q 'Corvane'"
check "no entry" missing "$key"
check "no journal" missing "$pointer"
check "no journal folder" no_journal_folder
for service in FirebirdServerDefaultInstance FirebirdGuardianDefaultInstance; do
  "$WINE" sc query "$service" > "$work/sc.txt" 2>&1
  check "the database server's $service stays, as the log says" grep -q RUNNING "$work/sc.txt"
done
check "the log says the database server stays" grep -qF '数据库服务器保留' "$work/failed.txt"
"$WINESERVER" -k
e2e_end
