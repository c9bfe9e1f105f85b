# The frame every end-to-end test shares: Wine settings (for the build named by
# CORVANE_WINE_ARCH, see wine-env.sh), a private Xvfb display, a fresh prefix
# made from the template, a tally of checks.
#
# A 32-bit test runs whole inside a run of scripts/wine32.sh: there the X
# server, xdotool and import are the tree's, on the run's own /tmp and
# network namespace, so its display :91 is its own.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$repo/tests/lib/wine-env.sh"
. "$repo/tests/lib/xvfb.sh"
passed=0
failed=0

# e2e_begin TEMPLATE: a fresh prefix from the template (WINEPREFIX), a scratch
# folder ($work) and a display; everything goes again when the script exits.
e2e_begin() {
  wine_require
  work=$(mktemp -d /tmp/corvane-e2e.XXXXXX)
  prefix=$work/prefix
  trap e2e_cleanup EXIT
  wine_prefix_from_template "$1" "$prefix" >/dev/null
  export WINEPREFIX=$prefix
  start_xvfb || exit 1
}

e2e_cleanup() {
  [ -n "${prefix:-}" ] && wine_prefix_remove "$prefix"
  stop_xvfb
  rm -rf "$work"
}

# check DESCRIPTION COMMAND...: counts the command's success or failure.
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}

# query KEY: what reg.exe shows of KEY in the program's registry view, in
# UTF-8; fails when the key is missing.
query() {
  "$WINE" reg query "$1" "$REG_VIEW" > "$work/reg.txt" 2>/dev/null || return 1
  iconv -f GBK -t UTF-8 "$work/reg.txt" | tr -d '\r'
}

# run_unseen LOG PROGRAM ARGUMENTS...: runs the Windows PROGRAM with ARGUMENTS
# in C:\ of the prefix (at most 300 s), its output into LOG, while watching
# the display; $status is its exit code, $windows the most visible windows
# seen at once (a silent run must show none).
run_unseen() {
  local log=$1 pid seen
  shift
  (cd "$prefix/drive_c" && exec timeout 300 "$WINE" "$@" > "$log" 2>&1) &
  pid=$!
  windows=0
  while kill -0 "$pid" 2>/dev/null; do
    seen=$(xdotool search --all --onlyvisible --name '.' 2>/dev/null | wc -l)
    [ "$seen" -gt "$windows" ] && windows=$seen
    sleep 0.2
  done
  status=0
  wait "$pid" || status=$?
}

# wine_setup PROGRAM ARGUMENTS...: runs a Wine program that prepares the
# machine for a test (reg.exe setting a value, say), its output kept. Under a
# loaded machine Wine has been seen to fail such a call on its own, before the
# program ran; the call changes nothing twice, so it is run once more, and what
# Wine printed each time is shown. Fails when the second call fails too.
wine_setup() {
  local attempt
  for attempt in 1 2; do
    "$WINE" "$@" > "$work/setup.log" 2>&1 && return 0
    echo "set-up call failed ($attempt of 2): $*; what Wine printed:" >&2
    sed 's/^/    | /' "$work/setup.log" | tail -n 30 >&2
  done
  return 1
}

# standin_misbehaves NAME [VALUE]: makes the stand-in payloads misbehave on
# this machine (SetupDelayMs, SetupExit: the server's setup; RegisterDelayMs,
# UnregisterDelayMs: the grid control's (un)registration) through the machine's registry, which the
# programs the installer starts read; without VALUE the setting goes. The
# installer gives its programs an environment of its own, so nothing set in
# the test's environment reaches them.
standin_misbehaves() {
  local key='HKLM\SOFTWARE\Corvane\StandIns'
  if [ $# -gt 1 ]; then
    wine_setup reg add "$key" /v "$1" /t REG_SZ /d "$2" /f "$REG_VIEW"
  else
    "$WINE" reg delete "$key" /v "$1" /f "$REG_VIEW" >/dev/null 2>&1 || true
  fi
}

# Prints the tally; fails when a check failed.
e2e_end() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
