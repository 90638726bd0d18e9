#!/usr/bin/env bash
# Benchmark of the main job: one whole run of hostsync against a scratch
# server with 2000 managed hosts in the table and a hosts file of 2000
# managed plus 100 foreign lines, beside the same update done by psql and
# awk with one query. Prints the median wall time of each, their ratio, and
# the number of SQL statements each sent (counted in the server's log).
#   bench/bench_hosts.sh BUILD_FOLDER [RUNS]
set -euo pipefail
bin=$(cd "$1" && pwd)
runs=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../scripts/pgscratch.sh
source "$root/scripts/pgscratch.sh"

work=$(mktemp -d /tmp/hostsync-bench.XXXXXX)
cleanup() {
  pgscratch_stop
  rm -rf "$work"
}
trap cleanup EXIT
pgscratch_start

label=$(sed -n 's/^HOSTSYNC_DOMAIN_LABEL:[A-Z]*=//p' "$bin/CMakeCache.txt" 2>/dev/null || true)
label=${label:-lan}
managed=2000
foreign=100

psql -X -q -v ON_ERROR_STOP=1 -d postgres -c "CREATE DATABASE bench"
psql -X -q -v ON_ERROR_STOP=1 -d bench <<SQL
CREATE TABLE hosts (name varchar(60) PRIMARY KEY, address varchar(40));
INSERT INTO hosts
  SELECT format('pc%s.bench.$label', lpad(n::text, 4, '0')), format('10.1.%s.%s', n / 250, n % 250 + 1)
  FROM generate_series(1, $managed) AS n;
SQL

cd "$work"
{
  echo "# benchmark hosts file"
  for ((n = 1; n <= foreign; n++)); do printf '192.168.%d.%d\tforeign%d.example\n' $((n / 250)) $((n % 250 + 1)) "$n"; done
  for ((n = 1; n <= managed; n++)); do printf '10.9.%d.%d\tpc%04d.bench.%s\n' $((n / 250)) $((n % 250 + 1)) "$n" "$label"; done
} >hosts.orig
echo bench >config.txt
echo sqlparams.dat >sqlusrprm.dat

run_hostsync() {
  "$bin/hostsync" "/FILE:'$work/hosts'" "/sqlhost:'$PGHOST'" "/database:'bench'" "/user:'$PGUSER'"
}

# The same update: the lines of the managed hosts that are in the table go,
# every other line stays, the table's lines follow in key order.
run_pipeline() {
  psql -X -At -F $'\t' -d bench \
    -c "SELECT name, address FROM hosts WHERE name LIKE '%.bench.$label' ORDER BY name" |
    awk -F '\t' '
      FNR == NR { table[$1] = 1; rows[++n] = $2 "\t" $1; next }
      { host = $2; gsub(/^[ \t]+|[ \t]+$/, "", host) }
      substr($0, 1, 1) == "#" || !(host in table) { print }
      END { for (i = 1; i <= n; i++) print rows[i] }' - hosts2 >hosts2.new
  mv hosts2.new hosts2
}

now() { date +%s%N; }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Each run starts from the same stale file, so each one writes.
time_runs() {
  local what=$1 file=$2 i start
  for ((i = 0; i <= runs; i++)); do
    cp hosts.orig "$file"
    start=$(now)
    "$what" >/dev/null 2>&1
    ((i > 0)) && echo $(($(now) - start))  # the first run warms up
  done | median
}

statements() {
  local log=$PGSCRATCH_DIR/server.log before
  sync
  before=$(grep -c 'LOG:  statement: ' "$log" || true)
  cp hosts.orig "$2"
  PGOPTIONS='-c log_statement=all' "$1" >/dev/null 2>&1
  sleep 0.2
  echo $(($(grep -c 'LOG:  statement: ' "$log" || true) - before))
}

cp hosts.orig hosts
run_hostsync || { echo "hostsync failed with exit code $?" >&2; exit 1; }
cp hosts.orig hosts2
run_pipeline
if cmp -s hosts hosts2; then same=yes; else same=NO; fi

hostsync_ns=$(time_runs run_hostsync hosts)
pipeline_ns=$(time_runs run_pipeline hosts2)
hostsync_sql=$(statements run_hostsync hosts)
pipeline_sql=$(statements run_pipeline hosts2)

echo "hosts update: $managed managed hosts in the table, a file of $managed managed + $foreign foreign lines"
echo "results identical: $same"
awk -v a="$hostsync_ns" -v b="$pipeline_ns" -v runs="$runs" -v sa="$hostsync_sql" -v sb="$pipeline_sql" 'BEGIN {
  printf "%-22s %12s %16s\n", "", "median wall", "SQL statements"
  printf "%-22s %10.1f ms %16d\n", "hostsync", a / 1e6, sa
  printf "%-22s %10.1f ms %16d\n", "psql + awk, one query", b / 1e6, sb
  printf "ratio hostsync / pipeline: %.2f (median of %d runs each)\n", a / b, runs
}'
