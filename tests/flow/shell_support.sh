# Shared set-up of the shell tests of whole runs (source this file):
# a scratch server of their own, a work folder, and small checks.
#   shell_support_start BIN_FOLDER   (PGSCRATCH_OPTIONS may add server settings)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../../scripts/pgscratch.sh
source "$root/scripts/pgscratch.sh"

shell_support_start() {
  bin=$(cd "$1" && pwd)
  work=$(mktemp -d /tmp/hostsync-shell.XXXXXX)
  trap shell_support_stop EXIT
  pgscratch_start
  label=$(sed -n 's/^HOSTSYNC_DOMAIN_LABEL:[A-Z]*=//p' "$bin/CMakeCache.txt" 2>/dev/null || true)
  label=${label:-lan}
  maintenance=$(sed -n 's/^HOSTSYNC_MAINTENANCE_USER:[A-Z]*=//p' "$bin/CMakeCache.txt" 2>/dev/null || true)
  maintenance=${maintenance:-tirel}
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
  # No window in these runs: every setting is on the command line, and an
  # error box would wait for a key.
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
}

shell_support_stop() {
  local pids
  pids=$(jobs -p)
  [ -n "$pids" ] && kill $pids 2>/dev/null
  wait 2>/dev/null || true
  pgscratch_stop
  rm -rf "$work"
}

sql() {  # sql DATABASE TEXT
  psql -X -q -v ON_ERROR_STOP=1 -d "$1" -c "$2" >/dev/null
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to SECONDS for FILE to hold a line matching PATTERN (grep -E).
wait_for_line() {  # wait_for_line SECONDS FILE PATTERN
  local deadline=$((SECONDS + $1))
  while ((SECONDS < deadline)); do
    grep -qE "$3" "$2" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# A workstation folder: the nickname and credentials that take the
# connection from the settings; prints its folder.
workstation() {  # workstation NAME NICKNAME
  local folder=$work/$1
  mkdir -p "$folder"
  echo "$2" >"$folder/config.txt"
  echo sqlparams.dat >"$folder/sqlusrprm.dat"
  printf '127.0.0.1\tlocalhost\n' >"$folder/hosts"
  echo "$folder"
}
