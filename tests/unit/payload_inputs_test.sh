#!/bin/sh
# The payload input checks: the build-time script on a table of bad folders,
# and one configure of the source tree with a bad PAYLOAD_DIR. Every failure
# must name the file and say what was expected.
# usage: payload_inputs_test.sh REPO
set -u
repo=$1
script=$repo/payload/PayloadInputs.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A good folder in $1.
good_folder() {
  mkdir -p "$1"
  printf 'MZP stand-in' > "$1/zj.exe"
  printf 'MZ stand-in' > "$1/OdbcFb.dll"
  printf 'PK\003\004 stand-in' > "$1/zwj.zip"
  printf 'MZ stand-in' > "$1/FlexCell.ocx"
}

# check NAME SETUP EXPECTED_STATUS EXPECTED_TEXT: SETUP spoils a good folder.
check() {
  dir=$work/$1
  good_folder "$dir"
  (cd "$dir" && eval "$2")
  output=$(cmake -DPAYLOAD_DIR="$dir" -DPAYLOAD_SCRIPT="$repo/payloads/az.cmd" -P "$script" 2>&1)
  status=$?
  if [ "$3" = 0 ] && [ "$status" -ne 0 ]; then
    echo "FAIL $1: refused a good folder: $output"
    failures=$((failures + 1))
  elif [ "$3" != 0 ] && { [ "$status" -eq 0 ] || ! printf '%s' "$output" | tr -d '\n' | grep -qF "$4"; }; then
    echo "FAIL $1: status $status, expected the message \"$4\"; got: $output"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

check good ':' 0 ''
check missing 'rm zj.exe' 1 "payload file $work/missing/zj.exe is missing"
check folder-instead 'rm FlexCell.ocx && mkdir FlexCell.ocx' 1 "payload file $work/folder-instead/FlexCell.ocx is missing"
check not-a-zip 'printf "MZ stand-in" > zwj.zip' 1 "payload file $work/not-a-zip/zwj.zip must start with \"PK\" 03 04 (a ZIP archive), but it starts with the bytes 4d5a"
check not-a-program 'printf "PK\003\004" > OdbcFb.dll' 1 "payload file $work/not-a-program/OdbcFb.dll must start with \"MZ\""
check too-short 'printf "M" > FlexCell.ocx' 1 "FlexCell.ocx must start with \"MZ\" (a Windows program), but it is only 1 bytes long"
check four-gib 'truncate -s 4294967296 zj.exe' 1 "zj.exe is 4294967296 bytes, but a payload must be smaller than 4 GiB"
check just-under 'truncate -s 4294967295 zj.exe' 0 

# Configuring with a bad folder stops at configure time and names the file.
good_folder "$work/configure"
rm "$work/configure/zwj.zip"
output=$(cmake -S "$repo" -B "$work/configure-build" -G Ninja -DCORVANE_WINDOWS=OFF \
  -DPAYLOAD_DIR="$work/configure" 2>&1)
if [ $? -eq 0 ] || ! printf '%s' "$output" | grep -qF "payload file $work/configure/zwj.zip is missing"; then
  echo "FAIL configure: expected a configure error naming zwj.zip; got: $output"
  failures=$((failures + 1))
else
  echo "ok   configure"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
