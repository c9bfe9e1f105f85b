#!/usr/bin/env bash
# The install race: how long a silent installation takes under Wine, by
#   ours   CorvaneSetup.exe /S (the 64-bit build);
#   floor  race_floor.exe (bench/race/floor_install.cpp): the least work for
#          the same end state, the same embedded payloads;
#   nsis   an installer built by Debian's makensis from bench/race/race.nsi,
#          leaving the same end state, run with /S;
# once with the stand-in payloads and once with a set of realistic size
# (about 13 MB, bench/race/race_payloads.py; our installer and the floor are
# built with it in a build folder of their own, through PAYLOAD_DIR).
#
# Where the three differ, for the same end state (files, the nine ODBC values,
# shortcut, grid control registered, server setup run, start-menu folder
# removed): ours writes zj.exe, OdbcFb.dll, az.cmd and zwj.zip into the
# install directory and the grid control beside itself, copies the driver and
# the control into the system folder, runs the driver script through cmd.exe
# (one copy and ten reg.exe), polls the services, probes the grid class before
# and after regsvr32, and logs every step. The floor writes the driver and the
# control straight into the system folder, the registry values with
# RegSetValueExA, inflates the archive straight from its image, trusts zj.exe's
# end for the services, and registers with regsvr32 without probing. NSIS
# carries the application's files unpacked (compressed by makensis, zlib by
# default), writes the registry itself and registers the control in its own
# process (RegDLL, no regsvr32).
#
# Method: the wineserver of a fresh prefix (an overlay copy of the template
# prefix) is started and warmed with an idle process that also brings up
# Wine's desktop (always there on Windows; otherwise the first installer call
# that needs a window would wait most of a second for it), then
# race_launch.exe times the installer's process alone, from CreateProcess to
# its end, and reads its peak working set; the prefix goes after each run.
# All three install into C:\Program Files\Corvane软件 (ours' default, no /D=). Rounds run the
# three in turn (the order rotating), RACE_RUNS rounds (default 7), medians
# printed. Every run's end state is checked, and a run that is not right stops
# the race: a fast but broken installation never counts. Goals (printed, not
# judged): ours <= 1.2 x the floor, and faster than NSIS.
#
# A benchmark: not part of ctest, never run by CI. Needs a full build first.
#   bash bench/install_race.sh [BUILD_DIR]        (default <repo>/build)
# Environment: RACE_RUNS (rounds per payload set, default 7), RACE_SETS
# (default "standins realistic"), RACE_NSIS_COMPRESSOR (what makensis's
# SetCompressor takes: zlib, bzip2, lzma, "/SOLID lzma"; default zlib).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
runs=${RACE_RUNS:-7}
sets=${RACE_SETS:-standins realistic}
race=$build/race
. "$repo/tests/lib/wine-env.sh"

die() {
  echo "install_race: $*" >&2
  exit 1
}

[ -f "$build/win64/build.ninja" ] || die "no win64 sub-build in $build; build everything first (bash scripts/build.sh)"
command -v makensis >/dev/null || die "makensis is missing; run scripts/setup.sh (package nsis)"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "RACE_RUNS must be a positive number, not '$runs'"
deps=$(sed -n 's/^CORVANE_DEPS:PATH=//p' "$build/CMakeCache.txt")
[ -d "$deps" ] || die "no cross-built dependencies at '$deps'; run scripts/setup.sh"

# --- The contestants ------------------------------------------------------------

# contestants SET PAYLOADS WINBUILD: puts the three installers of one payload
# set into $race/SET/ (CorvaneSetup.exe, race_floor.exe, race_nsis.exe) with
# race_launch.exe, the unpacked archive's member list and the payload sizes.
contestants() {
  local set=$1 payloads=$2 winbuild=$3 out=$race/$1
  cmake --build "$winbuild" --target CorvaneSetup race_floor race_launch >/dev/null \
    || die "building the $set contestants in $winbuild failed"
  rm -rf "$out"
  mkdir -p "$out"
  cp "$winbuild/CorvaneSetup.exe" "$winbuild/bench/race_floor.exe" "$winbuild/bench/race_launch.exe" "$out/"
  /usr/bin/python3 "$repo/bench/race/race_payloads.py" unpack "$payloads/zwj.zip" "$out/app"
  local nsis_options=(-INPUTCHARSET UTF8 -V2 "-DPAYLOADS=$payloads" "-DAPPFILES=$out/app/files"
                      "-DAPPFOLDERS=$out/app/folders.nsh" "-DOUTFILE=$out/race_nsis.exe")
  [ -z "${RACE_NSIS_COMPRESSOR:-}" ] || nsis_options+=("-DCOMPRESSOR=$RACE_NSIS_COMPRESSOR")
  (cd "$repo/bench/race" && makensis "${nsis_options[@]}" race.nsi) >"$out/makensis.log" 2>&1 \
    || { cat "$out/makensis.log" >&2; die "makensis failed for the $set set"; }
  stat -c '%s %n' "$payloads"/{zj.exe,OdbcFb.dll,zwj.zip,FlexCell.ocx} "$repo/payloads/az.cmd" >"$out/payload-sizes"
}

# The realistic set, and our installer and the floor built with it.
realistic_build() {
  local payloads=$race/payloads-13mb winbuild=$race/build-13mb
  /usr/bin/python3 "$repo/bench/race/race_payloads.py" realistic "$build/win64/standin-payloads" "$payloads"
  cmake -S "$repo" -B "$winbuild" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-x86_64-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DCORVANE_DEPS="$deps" -DPAYLOAD_DIR="$payloads" >/dev/null \
    || die "configuring $winbuild failed"
  contestants realistic "$payloads" "$winbuild"
}

# --- One run ----------------------------------------------------------------------

# installed_checks SET: checks the fresh prefix's end state; prints each
# failure and fails when there was one.
installed_checks() {
  local out=$race/$1 c=$prefix/drive_c bad=0 size path
  local install="$c/Program Files/Corvane软件" system=$c/windows/system32
  wrong() { echo "  wrong end state: $*" >&2; bad=1; }
  while IFS=$'\t' read -r size path; do
    path=$install/${path//\\//}
    if [ "$size" = - ]; then
      [ -d "$path" ] || wrong "folder missing: $path"
    elif [ ! -f "$path" ]; then
      wrong "file missing: $path"
    elif [ "$(stat -c %s "$path")" != "$size" ]; then
      wrong "file of the wrong size: $path"
    fi
  done <"$out/app/members.txt"
  [ "$(ls -A "$install" 2>/dev/null)" = Corvane房产中介系统 ] \
    || wrong "the install directory holds more than the application: $(ls -A "$install" | tr '\n' ' ')"
  [ -z "$(ls -A "$c/users/Public/Downloads" | grep -v '\.exe$')" ] || wrong "a file was left beside the installer"
  for name in OdbcFb.dll FlexCell.ocx; do
    size=$(sed -n "s|^\([0-9]*\) .*/$name\$|\1|p" "$out/payload-sizes")
    path=$(find "$system" -maxdepth 1 -iname "$name" | head -n 1)
    [ -n "$path" ] && [ "$(stat -c %s "$path")" = "$size" ] || wrong "$name is not in the system folder as carried"
  done
  compgen -G "$c/users/*/Desktop/Corvane房产中介系统.lnk" >/dev/null || wrong "no desktop shortcut"
  [ ! -e "$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Firebird 2.1 (Win32)" ] \
    || wrong "the server's start-menu folder is still there"
  local values
  values=$("$WINE64" reg query 'HKLM\SOFTWARE\ODBC\ODBCINST.INI\Firebird/InterBase(r) driver' 2>/dev/null |
           iconv -f GBK -t UTF-8 -c | tr -d '\r' || true)
  local expected=('UsageCount REG_DWORD 0x1' 'Driver REG_SZ C:\windows\system32\odbcFb.dll'
                  'Setup REG_SZ C:\windows\system32\odbcFb.dll' 'FileExtns REG_SZ *.fdb,*gdb'
                  'APILevel REG_SZ 1' 'ConnectFunctions REG_SZ YYY' 'FileUsage REG_SZ 0'
                  'DriverODBCVer REG_SZ 03.51' 'SQLLevel REG_SZ 1')
  local value
  for value in "${expected[@]}"; do
    want=$value awk '{ $1 = $1 } tolower($0) == tolower(ENVIRON["want"]) { found = 1 } END { exit !found }' \
      <<<"$values" || wrong "ODBC value missing or wrong: $value"
  done
  local answer
  answer=$("$WINE64" reg query 'HKCR\CLSID\{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}\InprocServer32' 2>/dev/null || true)
  grep -qi 'C:\\windows\\system32\\FlexCell.ocx' <<<"$answer" || wrong "the grid control's class is not registered"
  for service in FirebirdServerDefaultInstance FirebirdGuardianDefaultInstance; do
    answer=$("$WINE64" sc query "$service" 2>/dev/null || true)
    grep -q 'STATE.*RUNNING' <<<"$answer" || wrong "service $service is not running"
  done
  return "$bad"
}

# run_one SET CONTESTANT ROUND: one installation in a fresh prefix; appends
# "CONTESTANT SECONDS PEAK_BYTES IDLE_PEAK_BYTES" to $race/SET/results.
run_one() {
  local set=$1 who=$2 round=$3 out=$race/$1 exe line idle
  case $who in
    ours) exe=CorvaneSetup.exe ;;
    floor) exe=race_floor.exe ;;
    nsis) exe=race_nsis.exe ;;
  esac
  wine_prefix_from_template "$template" "$prefix" >/dev/null
  export WINEPREFIX=$prefix
  "$WINESERVER" -p
  mkdir -p "$prefix/drive_c/users/Public/Downloads"
  cp "$out/$exe" "$prefix/drive_c/users/Public/Downloads/"
  cp "$out/race_launch.exe" "$prefix/drive_c/"
  # Warm-up, untimed: the prefix's services come up; an idle process's peak.
  # (Into a file: the services it starts hold on to its output.)
  "$WINE64" 'C:\race_launch.exe' 'C:\race_launch.exe' --idle >"$work/idle.txt" 2>&1 || true
  idle=$(tr -d '\r' <"$work/idle.txt" | sed -n 's/^race_launch: .*peak_working_set=//p')
  local arguments=(/S)
  [ "$who" = floor ] && arguments=()
  "$WINE64" 'C:\race_launch.exe' "C:\\users\\Public\\Downloads\\$exe" "${arguments[@]}" >"$work/run.txt" 2>&1 || true
  line=$(grep -a '^race_launch: exit=' "$work/run.txt" | tail -n 1)
  if ! [[ $line =~ exit=0\ seconds=([0-9.]+)\ peak_working_set=([0-9]+) ]]; then
    tail -n 20 "$work/run.txt" >&2
    if [ "$who" = ours ]; then  # its log says which step failed, and why
      cat "$prefix"/drive_c/users/*/Temp/CorvaneSetup-*.log 2>/dev/null | iconv -f GBK -t UTF-8 -c >&2
    fi
    die "$set round $round: $who did not install (${line:-no result from race_launch})"
  fi
  local seconds=${BASH_REMATCH[1]} peak=${BASH_REMATCH[2]}
  installed_checks "$set" || die "$set round $round: $who left the machine in the wrong state"
  echo "$who $seconds $peak ${idle:-0}" >>"$out/results"
  echo "$seconds" >"$out/logs/$who-$round.seconds"
  if [ "$who" = ours ]; then
    local log
    log=$(ls "$prefix"/drive_c/users/*/Temp/CorvaneSetup-*.log | head -n 1)
    iconv -f GBK -t UTF-8 "$log" >"$out/logs/ours-$round.log"
  elif [ "$who" = floor ]; then
    grep -a '^race_floor: step ' "$work/run.txt" | tr -d '\r' >"$out/logs/floor-$round.log" || true
  fi
  printf '  round %d %-5s %8.3f s\n' "$round" "$who" "$seconds"
  "$WINESERVER" -k 2>/dev/null || true
  wine_prefix_remove "$prefix"
}

# --- Figures ------------------------------------------------------------------------

# median WHO COLUMN: the median of a column of $results for one contestant.
median() {
  awk -v who="$1" -v col="$2" '$1 == who { print $col }' "$results" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# breakdown LOG SECONDS: where ours' time went in one run, from its log. A
# step is logged when it is done, so each line gets the time since the line
# before it; a program's run goes to its "已结束" line, shown after the line
# that started it. Then what lies outside the log: the process's start-up
# before the log opens and its exit after the log closes.
breakdown() {
  awk -v total="$2" '
    /^\[ *[0-9.]+\]/ {
      t = substr($0, 2, index($0, "]") - 2) + 0
      text = substr($0, index($0, "]") + 2)
      label = text
      if (index(text, "已结束") == 1) label = before " ... " text
      if (n && t - last >= 0.02) printf "    %6.3f s  %s\n", t - last, label
      last = t; before = text; n++
    }
    END { printf "    %6.3f s  outside the log (start-up before it opens, exit after it closes)\n", total - last }
  ' "$1"
}

report() {
  local set=$1 out=$race/$1
  results=$out/results
  local ours floor nsis
  ours=$(median ours 2)
  floor=$(median floor 2)
  nsis=$(median nsis 2)
  echo
  echo "== $set: medians of $runs runs each (seconds from CreateProcess to exit)"
  local who
  for who in ours floor nsis; do
    printf '  %-5s %8.3f s   (min %.3f, max %.3f)   peak working set %6.1f MB\n' "$who" "$(median "$who" 2)" \
      "$(awk -v w="$who" '$1 == w { print $2 }' "$results" | sort -g | head -n 1)" \
      "$(awk -v w="$who" '$1 == w { print $2 }' "$results" | sort -g | tail -n 1)" \
      "$(awk -v b="$(median "$who" 3)" 'BEGIN { print b / 1048576 }')"
  done
  awk -v o="$ours" -v f="$floor" -v n="$nsis" 'BEGIN {
    printf "  ours / floor %.2f  (goal <= 1.2: %s)\n", o / f, o / f <= 1.2 ? "met" : "missed"
    printf "  ours / nsis  %.2f  (goal < 1: %s)\n", o / n, o < n ? "met" : "missed" }'
  local payload_bytes exe_bytes
  payload_bytes=$(awk '{ s += $1 } END { print s }' "$out/payload-sizes")
  exe_bytes=$(stat -c %s "$out/CorvaneSetup.exe")
  awk -v p="$(median ours 3)" -v i="$(median ours 4)" -v b="$payload_bytes" -v e="$exe_bytes" 'BEGIN {
    printf "  ours: peak working set %.1f MB with %.1f MB of payloads (installer %.1f MB); an idle process peaks at %.1f MB\n",
      p / 1048576, b / 1048576, e / 1048576, i / 1048576 }'
  local best
  best=$(median_round ours "$ours")
  echo "  where ours' time went (round $best, $(cat "$out/logs/ours-$best.seconds") s; steps of 0.02 s or more):"
  breakdown "$out/logs/ours-$best.log" "$(cat "$out/logs/ours-$best.seconds")"
  best=$(median_round floor "$floor")
  echo "  where the floor's time went (round $best, $(cat "$out/logs/floor-$best.seconds") s):"
  awk -v total="$(cat "$out/logs/floor-$best.seconds")" '
    { printf "    %6.3f s  %s\n", $3, substr($0, index($0, $4)); sum += $3 }
    END { printf "    %6.3f s  outside the steps (start-up before main, exit)\n", total - sum }
  ' "$out/logs/floor-$best.log"
}

# median_round WHO MEDIAN: the round whose time for WHO is closest to MEDIAN.
median_round() {
  local round
  for round in $(seq 1 "$runs"); do
    awk -v m="$2" -v r="$round" '{ d = $1 - m; print (d < 0 ? -d : d), r }' "$out/logs/$1-$round.seconds"
  done | sort -g | head -n 1 | cut -d' ' -f2
}

# --- The race -----------------------------------------------------------------------

# The whole race, in a function: bash reads it whole before running it.
main() {
  template=$build/wine-template
  if [ ! -f "$template/system.reg" ]; then
    template=$race/wine-template
    [ -f "$template/system.reg" ] || "$repo/tests/lib/make-wine-template.sh" "$template"
  fi
  work=$(mktemp -d /tmp/corvane-race.XXXXXX)
  prefix=$work/prefix
  trap 'wine_prefix_remove "$prefix" 2>/dev/null; rm -rf "$work"' EXIT

  for set in $sets; do
    case $set in
      standins) contestants standins "$build/win64/standin-payloads" "$build/win64" ;;
      realistic) realistic_build ;;
      *) die "unknown payload set '$set' (standins or realistic)" ;;
    esac
  done
  order=(ours floor nsis)
  for set in $sets; do
    rm -f "$race/$set/results"
    mkdir -p "$race/$set/logs"
    echo "== $set: $runs rounds"
    for round in $(seq 1 "$runs"); do
      for i in 0 1 2; do
        run_one "$set" "${order[$(((round + i) % 3))]}" "$round"
      done
    done
  done
  for set in $sets; do
    report "$set"
  done
  echo
  echo "payloads and contestants: $race/<set>/; per-run figures: $race/<set>/results; ours' logs: $race/<set>/logs/"
}

main
