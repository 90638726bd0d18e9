#!/usr/bin/env bash
# Load on one server: N simultaneous hostsync runs against a table of 20000
# hosts, then M watchers and one UPDATE.
#   scripts/soak.sh BUILD_FOLDER     (SOAK_RUNS=200 SOAK_WATCHERS=100 SOAK_HOSTS=20000)
# Prints whether all runs succeeded, the server's peak connection count,
# p50/p99 run time, statements per run, and for the watchers whether every
# file changed and the p99 latency from COMMIT to the file written.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${SOAK_RUNS:-200}
watchers=${SOAK_WATCHERS:-100}
hosts=${SOAK_HOSTS:-20000}
bound=${SOAK_BOUND:-600}  # seconds any phase may take
# The scratch server, the work folder and the workstation folders of the
# shell tests of whole runs.
# shellcheck source=../tests/flow/shell_support.sh
source "$root/tests/flow/shell_support.sh"
PGSCRATCH_OPTIONS="-c max_connections=$((runs + watchers + 20)) -c log_statement=all" shell_support_start "$1"

psql -X -q -v ON_ERROR_STOP=1 -d postgres -c "CREATE DATABASE soak" -c "CREATE ROLE workstation LOGIN" \
  -c "CREATE ROLE $maintenance LOGIN"
psql -X -q -v ON_ERROR_STOP=1 -d soak <<SQL
CREATE TABLE hosts (name varchar(60) PRIMARY KEY, address varchar(40));
ALTER TABLE hosts OWNER TO $maintenance;
GRANT CREATE ON SCHEMA public TO $maintenance;
GRANT SELECT ON hosts TO workstation;
INSERT INTO hosts SELECT 'pc' || i || '.office.$label', '10.' || (i / 62500) || '.' || (i / 250 % 250) || '.' || (i % 250 + 1)
  FROM generate_series(1, $hosts) AS i;
SQL

hostsync_in() {  # hostsync_in FOLDER [more words]
  local folder=$1
  shift
  (cd "$folder" && HOME=$folder timeout "$bound" "$bin/hostsync" "/FILE:'$folder/hosts'" \
    "/sqlhost:'$PGHOST'" "/database:'soak'" "/user:'workstation'" "$@")
}
now() { date +%s.%N; }
percentile() {  # percentile P < numbers
  sort -g | awk -v p="$1" '{v[NR]=$1} END {i=int((NR*p+99)/100); if (i<1) i=1; printf "%.3f", v[i]}'
}

# Peak client connections, sampled while the runs go.
(while :; do
  psql -X -A -t -d postgres -c "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend'" 2>/dev/null
  sleep 0.02
done >"$work/connections") &
sampler=$!

log=$(ls "$PGSCRATCH_DIR"/server.log)
statements_before=$(grep -c 'LOG:  statement: ' "$log" || true)
for i in $(seq 1 "$runs"); do
  folder=$(workstation "run$i" office)
  (while [ ! -e "$work/go" ]; do sleep 0.01; done
   start=$(now)
   code=0
   hostsync_in "$folder" >"$folder/out" 2>&1 || code=$?
   echo "$code $(awk -v a="$(now)" -v b="$start" 'BEGIN {print a - b}')" >"$folder/result") &
done
sleep 1
touch "$work/go"
wait $(jobs -p | grep -v "^$sampler$") 2>/dev/null || true
kill "$sampler" 2>/dev/null || true
statements=$(( $(grep -c 'LOG:  statement: ' "$log" || true) - statements_before ))
# The sampler's own queries are not the runs' statements.
sampler_queries=$(grep -c "LOG:  statement: SELECT count(\*) FROM pg_stat_activity" "$log" || true)
failed=$(cat "$work"/run*/result | awk '$1 != 0' | wc -l)
peak=$(sort -n "$work/connections" | tail -1)
echo "== $runs simultaneous runs against $hosts hosts"
echo "succeeded: $((runs - failed)) of $runs"
echo "peak client connections: $((peak - 1)) (the sampler's own excluded)"
echo "run time p50: $(awk '{print $2}' "$work"/run*/result | percentile 50) s, p99: $(awk '{print $2}' "$work"/run*/result | percentile 99) s"
echo "statements per run: $(( (statements - sampler_queries) / runs ))"

# Watchers: each follows the table; one UPDATE must reach every file.
admin=$(workstation admin office)
(cd "$admin" && HOME=$admin "$bin/hostsync" --install-notify "/sqlhost:'$PGHOST'" "/database:'soak'" \
  "/user:'$maintenance'") >/dev/null
for i in $(seq 1 "$watchers"); do
  folder=$(workstation "watch$i" office)
  HOSTSYNC_WATCH_CHECK=3600 hostsync_in "$folder" --watch >"$folder/out" 2>&1 &
done
deadline=$((SECONDS + bound))
until [ "$(grep -l "pc$hosts\.office" "$work"/watch*/hosts 2>/dev/null | wc -l)" = "$watchers" ]; do
  ((SECONDS < deadline)) || { echo "watchers did not start in $bound s"; exit 1; }
  sleep 0.2
done
sleep 1
# The UPDATE commits on its own; the clock is read right after, on this machine.
committed=$(psql -X -A -t -d soak -c "UPDATE hosts SET address = '10.255.255.1' WHERE name = 'pc1.office.$label'" \
  -c "SELECT extract(epoch FROM clock_timestamp())" | tail -1)
until [ "$(grep -l '^10\.255\.255\.1	' "$work"/watch*/hosts 2>/dev/null | wc -l)" = "$watchers" ]; do
  ((SECONDS < deadline)) || break
  sleep 0.05
done
changed=$(grep -l '^10\.255\.255\.1	' "$work"/watch*/hosts 2>/dev/null | wc -l)
echo "== $watchers watchers, one UPDATE"
echo "files changed: $changed of $watchers"
latencies=$(for f in "$work"/watch*/hosts; do stat -c %.9Y "$f"; done | awk -v c="$committed" '{print $1 - c}')
echo "latency COMMIT to file p50: $(percentile 50 <<<"$latencies") s, p99: $(percentile 99 <<<"$latencies") s"
((failed == 0 && changed == watchers))
