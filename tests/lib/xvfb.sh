# Starts a private X server for GUI tests and exports DISPLAY; stop_xvfb ends it.
# Xvfb picks a free display number itself and reports it once it listens
# (-displayfd): tests that start at the same moment cannot both take one
# number, as they could when each looked for a free lock file first.
XVFB_PID=
start_xvfb() {
  local answer n=''
  answer=$(mktemp /tmp/corvane-xvfb.XXXXXX) || return 1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$answer" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 200); do
    n=$(head -n 1 "$answer")
    [ -n "$n" ] && [ -S "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$answer"
  if [ -n "$n" ] && [ -S "/tmp/.X11-unix/X$n" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
    export DISPLAY=":$n"
    return 0
  fi
  kill "$XVFB_PID" 2>/dev/null
  XVFB_PID=
  echo "could not start Xvfb" >&2
  return 1
}
# Says whether the test's X server still runs and answers a new client: what
# tells a display that went away from one that was only slow to open.
display_state() {
  local running=no answers=no
  [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null && running=yes
  xdotool getdisplaygeometry >/dev/null 2>&1 && answers=yes
  echo "display $DISPLAY: X server running: $running (pid ${XVFB_PID:-none}), answers a new client: $answers"
}
stop_xvfb() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
}

# Waits up to $2 seconds for a visible window whose title matches $1, other
# than the window $3 when given, and echoes its id.
wait_for_window() {
  local name=$1 seconds=${2:-30} other=${3:-} id
  for _ in $(seq 1 $((seconds * 10))); do
    id=$(xdotool search --all --onlyvisible --name "$name" 2>/dev/null | grep -vxF "${other:-none}" | head -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Echoes the colour of the screenshot $1 at $2,$3 as "R,G,B".
pixel_at() {
  /usr/bin/convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n 1 |
    sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1,\2,\3/'
}

# Succeeds when the colours "R,G,B" $1 and $2 differ by at most $3 (default 3)
# in every channel.
colour_near() {
  local IFS=, tolerance=${3:-3}
  local -a a=($1) b=($2)
  [ ${#a[@]} -eq 3 ] && [ ${#b[@]} -eq 3 ] || return 1
  for i in 0 1 2; do
    local d=$((a[i] - b[i]))
    [ ${d#-} -le "$tolerance" ] || return 1
  done
}

# Echoes the window's position "X Y" on the screen.
window_position() {
  xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p'
}
