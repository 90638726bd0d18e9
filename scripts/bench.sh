#!/usr/bin/env bash
# Runs every benchmark of a build: the run-time's, the data layer's against a
# scratch PostgreSQL server (started here, stopped and removed afterwards,
# also on failure), then each bench/*.sh script, which brings its own server.
#   scripts/bench.sh [BUILD_FOLDER]   (default: build)
# Ends with 1 when any benchmark failed or is missing, after running the rest.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build}" && pwd) || exit 2
# shellcheck source=pgscratch.sh
source "$root/scripts/pgscratch.sh"

# psql itself, not the distribution's wrapper script, which would add its own
# start-up to every timed psql run (the scripts below inherit this too).
[ -x "$pgscratch_bin/psql" ] && export PATH="$pgscratch_bin:$PATH"

failed=0
run() {  # run NAME COMMAND...
  echo "== $1"
  shift
  "$@" || { echo "!! failed with exit code $?"; failed=1; }
  echo
}

program() {  # program NAME: a benchmark executable of the build
  if [ -x "$bin/$1" ]; then
    run "$1" "$bin/$1"
  else
    echo "!! $bin/$1 is not built"
    failed=1
  fi
}

program hostsync_bench

trap pgscratch_stop EXIT
pgscratch_start || { echo "!! the scratch server did not start"; exit 1; }
program hostsync_bench_data
pgscratch_stop
trap - EXIT

for script in "$root"/bench/*.sh; do
  [ -e "$script" ] || continue
  run "$(basename "$script")" bash "$script" "$bin"
done
exit "$failed"
