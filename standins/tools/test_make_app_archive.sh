#!/bin/sh
# Checks make_app_archive on small fixture programs:
#   - the archive has the application archive's shape (check_app_archive.py)
#     and carries the given program byte for byte;
#   - the same program gives the same archive bytes, a different one does not;
#   - bad command lines and unreadable inputs fail without leaving an archive.
# usage: test_make_app_archive.sh MAKE_APP_ARCHIVE CHECK_APP_ARCHIVE_PY
set -u
tool=$1
checker=$2
python=/usr/bin/python3
[ -x "$python" ] || python=python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Two different fixture programs, both starting like a Windows executable.
printf 'MZ\220\000fixture program one\r\n' > "$work/one.exe"
printf 'MZ\220\000fixture program two, a little longer\r\n' > "$work/two.exe"

for app in one two; do
  if "$tool" "$work/$app-a.zip" "$work/$app.exe" && "$tool" "$work/$app-b.zip" "$work/$app.exe"; then
    "$python" "$checker" "$work/$app-a.zip" --app "$work/$app.exe" || fail "archive around $app.exe is misshaped"
    cmp -s "$work/$app-a.zip" "$work/$app-b.zip" || fail "two runs on $app.exe gave different bytes"
  else
    fail "make_app_archive failed on $app.exe"
  fi
done
cmp -s "$work/one-a.zip" "$work/two-a.zip" && fail "different programs gave the same archive"

# Failure cases: arguments, then the exit code expected, and no archive may remain.
while IFS='|' read -r expected args; do
  rm -f "$work/out.zip"
  # shellcheck disable=SC2086 # the table's arguments are split on purpose
  eval set -- $args
  "$tool" "$@" 2>/dev/null
  status=$?
  [ "$status" -eq "$expected" ] || fail "make_app_archive $args: exit $status, expected $expected"
  [ -e "$work/out.zip" ] && fail "make_app_archive $args left $work/out.zip behind"
done <<EOF
2|
2|"$work/out.zip"
2|"$work/out.zip" "$work/one.exe" "$work/two.exe"
1|"$work/out.zip" "$work/missing.exe"
1|"$work/out.zip" "$work"
1|"$work/no/such/folder/out.zip" "$work/one.exe"
EOF
: > "$work/empty.exe"
rm -f "$work/out.zip"
"$tool" "$work/out.zip" "$work/empty.exe" 2>/dev/null && fail "an empty program was accepted"
[ -e "$work/out.zip" ] && fail "an empty program left an archive behind"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "make_app_archive: all checks passed"
