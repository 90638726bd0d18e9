#!/usr/bin/env bash
# Watch mode end to end: the trigger installed by the maintenance user, a
# watcher that follows an UPDATE and an INSERT, a server restart, the change
# check without a trigger, SIGHUP and SIGTERM.
#   tests/flow/watch_test.sh BIN_FOLDER
source "$(dirname "$0")/shell_support.sh"
shell_support_start "$1"
limit=5  # seconds a change may take to reach the file (bound, not speed)

sql postgres "CREATE DATABASE w"
sql postgres "CREATE ROLE $maintenance LOGIN"
sql w "CREATE TABLE hosts (name varchar(60) PRIMARY KEY, address varchar(40));
       GRANT CREATE ON SCHEMA public TO $maintenance;
       ALTER TABLE hosts OWNER TO $maintenance;
       INSERT INTO hosts VALUES ('pc1.office.$label', '10.0.1.11'), ('pc2.office.$label', '10.0.1.12')"
connect=("/sqlhost:'$PGHOST'" "/database:'w'")

# Only the maintenance user installs the trigger; installing twice is fine.
admin=$(workstation admin office)
ws=$(workstation ws office)
(cd "$ws" && HOME=$ws "$bin/hostsync" --install-notify "${connect[@]}" "/user:'postgres'" >/dev/null 2>&1) &&
  fail "a workstation user installed the trigger"
for i in 1 2; do
  (cd "$admin" && HOME=$admin "$bin/hostsync" --install-notify "${connect[@]}" "/user:'$maintenance'") ||
    fail "install-notify run $i"
done
[ "$(psql -X -A -t -d w -c "SELECT count(*) FROM pg_trigger WHERE tgname = 'hosts_notify_changed'")" = 1 ] ||
  fail "trigger not installed once"

cd "$ws"
HOME=$ws HOSTSYNC_WATCH_CHECK=3600 "$bin/hostsync" --watch "/FILE:'$ws/hosts'" "${connect[@]}" "/user:'postgres'" &
watcher=$!
wait_for_line 30 hosts "^10\.0\.1\.12	pc2\.office\.$label$" || fail "first run did not write the file"

sql w "UPDATE hosts SET address = '10.0.1.21' WHERE name = 'pc1.office.$label'"
wait_for_line $limit hosts "^10\.0\.1\.21	pc1\.office\.$label$" || fail "UPDATE not seen"
sql w "INSERT INTO hosts VALUES ('pc3.office.$label', '10.0.1.13')"
wait_for_line $limit hosts "^10\.0\.1\.13	pc3\.office\.$label$" || fail "INSERT not seen"

# SIGHUP rebuilds: a managed line removed by hand comes back.
grep -v pc3 hosts >hosts.new && cat hosts.new >hosts
kill -HUP $watcher
wait_for_line $limit hosts "^10\.0\.1\.13	pc3\.office\.$label$" || fail "SIGHUP did not rebuild"

# A server restart: the watcher connects again and catches up.
(cd / && pgscratch_restart)
sql w "UPDATE hosts SET address = '10.0.1.31' WHERE name = 'pc1.office.$label'"
wait_for_line 60 hosts "^10\.0\.1\.31	pc1\.office\.$label$" || fail "no catch-up after a restart"
sql w "UPDATE hosts SET address = '10.0.1.41' WHERE name = 'pc1.office.$label'"
wait_for_line $limit hosts "^10\.0\.1\.41	pc1\.office\.$label$" || fail "no notification after a restart"

kill -TERM $watcher
wait $watcher || fail "SIGTERM gave exit status $?"

# Without the trigger, the change check finds the change.
sql w "DROP TRIGGER hosts_notify_changed ON hosts"
HOME=$ws HOSTSYNC_WATCH_CHECK=1 "$bin/hostsync" --watch "/FILE:'$ws/hosts'" "${connect[@]}" "/user:'postgres'" &
watcher=$!
sleep 1
sql w "UPDATE hosts SET address = '10.0.1.51' WHERE name = 'pc1.office.$label'"
wait_for_line $limit hosts "^10\.0\.1\.51	pc1\.office\.$label$" || fail "the change check missed an UPDATE"
kill -TERM $watcher
wait $watcher || fail "SIGTERM gave exit status $?"
echo "watch: all checks passed"
