#!/usr/bin/env bash
# A fleet against one server: 150 simultaneous runs against a server that
# takes 100 connections all succeed; a hot standby with a pending update
# script serves the hosts and leaves the script to the primary; a user
# without the right to read "hosts" gets a clear error and an untouched file.
#   tests/flow/fleet_test.sh BIN_FOLDER
source "$(dirname "$0")/shell_support.sh"
PGSCRATCH_OPTIONS="-c max_connections=100" shell_support_start "$1"
runs=${FLEET_RUNS:-150}

sql postgres "CREATE DATABASE f"
sql postgres "CREATE ROLE workstation LOGIN; CREATE ROLE nosel LOGIN"
sql f "CREATE TABLE hosts (name varchar(60) PRIMARY KEY, address varchar(40));
       GRANT SELECT ON hosts TO workstation;
       INSERT INTO hosts SELECT 'pc' || i || '.office.$label', '10.0.' || (i / 250) || '.' || (i % 250 + 1)
         FROM generate_series(1, 500) AS i"

sync_in() {  # sync_in FOLDER USER [more settings]: one run from FOLDER
  local folder=$1 user=$2
  shift 2
  (cd "$folder" && HOME=$folder "$bin/hostsync" "/FILE:'$folder/hosts'" "/sqlhost:'$PGHOST'" \
    "/database:'f'" "/user:'$user'" "$@")
}

# 150 runs at once, each with its own connection.
pids=()
for i in $(seq 1 "$runs"); do
  folder=$(workstation "ws$i" office)
  # Every run waits for the start signal, so they all meet the server at once.
  (while [ ! -e "$work/go" ]; do sleep 0.01; done; sync_in "$folder" workstation >"$folder/out" 2>&1) &
  pids+=($!)
done
sleep 1
started=$SECONDS
touch "$work/go"
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
echo "fleet: $runs runs in $((SECONDS - started)) s" >&2
((failed == 0)) || fail "$failed of $runs simultaneous runs failed: $(cat "$work"/ws*/out | sort | uniq -c | head)"
for i in $(seq 1 "$runs"); do
  [ "$(grep -c "office\.$label" "$work/ws$i/hosts")" = 500 ] || fail "run $i wrote a partial file"
done

# A hot standby of the primary.
started=$SECONDS
standby=$PGSCRATCH_DIR/standby
standby_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
(cd / && pgscratch_as "$pgscratch_bin/pg_basebackup" -D "$standby" -R -X stream --checkpoint=fast -h "$PGHOST" -p "$PGPORT" -U postgres)
(cd / && pgscratch_as "$pgscratch_bin/pg_ctl" -D "$standby" -l "$PGSCRATCH_DIR/standby.log" -w \
  -o "-c port=$standby_port -c unix_socket_directories=$PGSCRATCH_DIR -c hot_standby=on" start >/dev/null)
stop_standby() { (cd / && pgscratch_as "$pgscratch_bin/pg_ctl" -D "$standby" -m fast -w stop >/dev/null 2>&1) || true; }

reader=$(workstation reader office)
(umask 077 && mkdir -p "$reader/.config/hostsync/updates")  # the user's folders are private
echo "CREATE TABLE update_check (id int);" >"$reader/.config/hostsync/updates/update_01.sql"
PGPORT=$standby_port sync_in "$reader" postgres >"$reader/out" 2>&1 ||
  { stop_standby; fail "the run against the standby failed: $(cat "$reader/out")"; }
stop_standby
echo "fleet: standby phase $((SECONDS - started)) s" >&2
[ "$(grep -c "office\.$label" "$reader/hosts")" = 500 ] || fail "the standby run wrote no hosts"
markers=$(find "$work" -name '*update_01*' ! -path "$reader/.config/*" | wc -l)
[ "$markers" = 0 ] || fail "a marker was written for a script the standby could not run"
sync_in "$reader" postgres >"$reader/out" 2>&1 || fail "the run against the primary failed: $(cat "$reader/out")"
[ "$(psql -X -A -t -d f -c "SELECT count(*) FROM pg_tables WHERE tablename = 'update_check'")" = 1 ] ||
  fail "the primary did not run the pending script"

# No right to read "hosts": a clear error naming the table, the file untouched.
denied=$(workstation denied office)
before=$(md5sum <"$denied/hosts")
code=0
sync_in "$denied" nosel >"$denied/out" 2>&1 || code=$?
[ "$code" = 175 ] || [ "$code" = 162 ] || fail "a user without SELECT ended with $code: $(cat "$denied/out")"
[ "$(md5sum <"$denied/hosts")" = "$before" ] || fail "a refused run changed the file"
echo "fleet: all checks passed"
