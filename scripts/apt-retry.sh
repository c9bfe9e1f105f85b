# Sourced by the scripts that run the machine's own apt-get (setup.sh,
# fresh-check.sh), which CI starts side by side on a brand-new machine.

# Runs apt-get with ARGS and prints what it printed (to stderr when it
# failed). While another apt holds one of its locks it tries again every 5 s,
# for up to ten minutes: apt-get update does not wait for the lists lock at
# all, and DPkg::Lock::Timeout covers only dpkg's. Fails with apt-get's status
# on any other failure.
apt_get_waiting() {
  local output status tries=0
  while :; do
    status=0
    output=$(apt-get -q -y -o DPkg::Lock::Timeout=600 "$@" 2>&1 </dev/null) || status=$?
    if [[ $status -eq 0 ]]; then
      printf '%s\n' "$output"
      return 0
    fi
    if ! grep -q 'Could not get lock' <<<"$output" || ((++tries >= 120)); then
      printf '%s\n' "$output" >&2
      return "$status"
    fi
    ((tries > 1)) || echo "apt-get: another apt holds its lock; trying again every 5 s" >&2
    sleep 5
  done
}
