# Sourced by the scripts that run the machine's own apt-get (setup.sh,
# fresh-check.sh), which CI starts side by side on a brand-new machine.

# Runs apt-get with ARGS, its output passing through as it comes. While
# another apt holds one of its locks it tries again every 5 s, for up to ten
# minutes: apt-get update does not wait for the lists lock at all, and
# DPkg::Lock::Timeout covers only dpkg's. Fails with apt-get's status on any
# other failure.
apt_get_waiting() {
  local log status tries=0
  log=$(mktemp /tmp/corvane-apt.XXXXXX)
  while :; do
    status=0
    apt-get -q -y -o DPkg::Lock::Timeout=600 "$@" </dev/null 2>&1 | tee "$log" || status=${PIPESTATUS[0]}
    if [[ $status -eq 0 ]] || ! grep -q 'Could not get lock' "$log" || ((++tries >= 120)); then
      rm -f "$log"
      return "$status"
    fi
    echo "apt-get: another apt holds its lock; trying again in 5 s"
    sleep 5
  done
}
