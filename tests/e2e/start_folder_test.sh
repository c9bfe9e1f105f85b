#!/usr/bin/env bash
# Started from another folder, the wizard makes its own folder (a GBK path
# whose character has a 0x5C trail byte) the current directory; EndProgram
# from another thread ends the process with that thread's exit code.
set -uo pipefail
template=$1
probe=$2
. "$(dirname "$0")/../lib/e2e.sh"
e2e_begin "$template"

# "安装 誠" in the prefix: a blank and a character whose second GBK byte is "\".
folder_unix="$prefix/drive_c/安装 誠"
mkdir -p "$folder_unix" "$prefix/drive_c/elsewhere"
cp "$probe" "$folder_unix/CorvaneSetup.exe"
(cd "$prefix/drive_c/elsewhere" && timeout 120 "$WINE" 'C:\安装 誠\CorvaneSetup.exe')
status=$?
check "EndProgram(7) from the watcher thread ends the process with 7" test "$status" -eq 7
cwd=$(iconv -f GBK -t UTF-8 "$prefix/drive_c/probe-cwd.txt" 2>/dev/null)
check "the current directory is the executable's folder (got '$cwd')" test "$cwd" = 'C:\安装 誠'
e2e_end
