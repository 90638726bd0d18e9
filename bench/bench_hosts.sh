#!/usr/bin/env bash
# Benchmark of the main job: whole runs of hostsync against a scratch server,
# each beside the same safe update done by a shell pipeline: psql's one
# query, awk's filter, a plain backup copy of the old file, the new text
# flushed (sync FILE) and renamed into place. Three cases: 2000 managed
# hosts, 20000 managed hosts, and 2000 managed hosts in a hosts file that
# also holds a 100000-line blocklist. Prints the median wall time of each,
# their ratio, and the SQL statements each run sent (counted in the server's
# log).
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
foreign=100

cd "$work"
# The user's own folders (nickname, remembered login, log) inside the
# scratch folder, so nothing of the real user's is read or changed.
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
echo bench >config.txt
echo sqlparams.dat >sqlusrprm.dat

run_hostsync() {
  "$bin/hostsync" "/FILE:'$work/hosts'" "/sqlhost:'$PGHOST'" "/database:'bench'" "/user:'$PGUSER'"
}

# The same update: the lines whose host (the second field, case aside) has a
# row go, every other line stays, the table's lines follow in key order.
run_pipeline() {
  psql -X -At -F $'\t' -d bench \
    -c "SELECT name, address FROM hosts WHERE name ILIKE '%.bench.$label' ORDER BY name" |
    awk -F '\t' '
      FNR == NR { table[tolower($1)] = 1; rows[++n] = $2 "\t" $1; next }
      { line = $0; sub(/#.*/, "", line); split(line, field, /[ \t]+/)
        host = field[1] == "" ? field[3] : field[2] }
      !(tolower(host) in table) { print }
      END { for (i = 1; i <= n; i++) print rows[i] }' - hosts2 >hosts2.new
  cp hosts2 hosts2.bak
  sync hosts2.new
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
  PGOPTIONS='-c log_statement=all' "$1" >/dev/null 2>&1 || true
  sleep 0.2
  echo $(($(grep -c 'LOG:  statement: ' "$log" || true) - before))
}

# bench_case TITLE MANAGED BLOCKLIST: a table of MANAGED hosts, a file of
# MANAGED stale lines, 100 foreign lines and BLOCKLIST blocklist lines.
bench_case() {
  local title=$1 managed=$2 blocklist=$3
  psql -X -q -v ON_ERROR_STOP=1 -d postgres -c "DROP DATABASE IF EXISTS bench" -c "CREATE DATABASE bench"
  psql -X -q -v ON_ERROR_STOP=1 -d bench <<SQL
CREATE TABLE hosts (name varchar(60) PRIMARY KEY, address varchar(40) NOT NULL);
INSERT INTO hosts
  SELECT format('pc%s.bench.$label', lpad(n::text, 5, '0')), format('10.1.%s.%s', n / 250, n % 250 + 1)
  FROM generate_series(1, $managed) AS n;
SQL
  awk -v foreign="$foreign" -v managed="$managed" -v blocklist="$blocklist" -v label="$label" 'BEGIN {
    print "# benchmark hosts file"
    for (n = 1; n <= foreign; n++) printf "192.168.%d.%d\tforeign%d.example\n", n / 250, n % 250 + 1, n
    for (n = 1; n <= blocklist; n++) printf "0.0.0.0 ads%06d.tracker.example\n", n
    for (n = 1; n <= managed; n++) printf "10.9.%d.%d\tpc%05d.bench.%s\n", n / 250, n % 250 + 1, n, label
  }' >hosts.orig

  local code=0 same hostsync_ns pipeline_ns hostsync_sql pipeline_sql
  cp hosts.orig hosts
  run_hostsync >/dev/null 2>&1 || code=$?
  cp hosts.orig hosts2
  run_pipeline
  if cmp -s hosts hosts2; then same=yes; else same=NO; fi
  echo "-- $title: $managed hosts in the table; a file of $(wc -l <hosts.orig) lines, $(wc -c <hosts.orig) bytes"
  if ((code != 0)); then
    echo "hostsync failed with exit code $code; results identical: $same"
    return 1
  fi
  hostsync_ns=$(time_runs run_hostsync hosts)
  pipeline_ns=$(time_runs run_pipeline hosts2)
  hostsync_sql=$(statements run_hostsync hosts)
  pipeline_sql=$(statements run_pipeline hosts2)
  echo "results identical: $same"
  awk -v a="$hostsync_ns" -v b="$pipeline_ns" -v runs="$runs" -v sa="$hostsync_sql" -v sb="$pipeline_sql" 'BEGIN {
    printf "%-34s %12s %16s\n", "", "median wall", "SQL statements"
    printf "%-34s %10.1f ms %16d\n", "hostsync", a / 1e6, sa
    printf "%-34s %10.1f ms %16d\n", "psql + awk + cp + sync + mv", b / 1e6, sb
    printf "ratio hostsync / pipeline: %.2f (median of %d runs each)\n", a / b, runs
  }'
}

failed=0
bench_case "2000 hosts" 2000 0 || failed=1
bench_case "20000 hosts" 20000 0 || failed=1
bench_case "blocklist" 2000 100000 || failed=1
exit "$failed"
