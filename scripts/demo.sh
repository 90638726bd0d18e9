#!/usr/bin/env bash
# The main job on scratch data: a throwaway PostgreSQL server with a table
# "hosts", a scratch hosts file, and hostsync run against them (its file
# before and after, and a second run that finds nothing to change).
#   scripts/demo.sh BUILD_FOLDER
set -euo pipefail
bin=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=pgscratch.sh
source "$root/scripts/pgscratch.sh"

work=$(mktemp -d /tmp/hostsync-demo.XXXXXX)
cleanup() {
  pgscratch_stop
  rm -rf "$work"
}
trap cleanup EXIT
pgscratch_start

# The domain label is a setting of the build.
label=$(sed -n 's/^HOSTSYNC_DOMAIN_LABEL:[A-Z]*=//p' "$bin/CMakeCache.txt" 2>/dev/null || true)
label=${label:-lan}

psql -X -q -v ON_ERROR_STOP=1 -d postgres -c "CREATE DATABASE demo"
# The table as the README describes it.
psql -X -q -v ON_ERROR_STOP=1 -d demo <<SQL
CREATE TABLE hosts (
  name    text PRIMARY KEY,
  address inet NOT NULL,
  note    text
);
INSERT INTO hosts VALUES
  ('pc1.office.$label', '10.0.1.11', 'reception'),
  ('pc2.office.$label', '10.0.1.12', NULL),
  ('printer.office.$label', '10.0.1.50', 'second floor'),
  (' nas.office.$label ', 'fd00::50', 'blanks around the name are trimmed'),
  ('cam.office.$label', '10.0.1.0/24', 'a network, not an address: left out and logged'),
  ('pc1.lab.$label', '10.0.2.11', NULL);
SQL

cd "$work"
# The user's own folders (nickname, remembered login, log) inside the
# scratch folder, so nothing of the real user's is read or changed.
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
# Lines as the resolver reads them: blank-separated fields, aliases after the
# host, comments from "#" on, names in any case.
printf '# scratch hosts file\n127.0.0.1\tlocalhost\n10.0.1.99  PC1.Office.%s pc1   # old\n10.0.1.77\told.office.%s\n10.0.2.99\tpc1.lab.%s\n' \
  "$label" "$label" "$label" >hosts
# The user's nickname: this workstation manages the hosts "*.office.<label>".
echo office >config.txt
# Fewer than four items in the remembered credentials: the login takes the
# connection from the settings on the command line.
echo sqlparams.dat >sqlusrprm.dat
settings=("/FILE:'$work/hosts'" "/sqlhost:'$PGHOST'" "/database:'demo'" "/user:'$PGUSER'")

echo "== table hosts"
psql -X -d demo -c "SELECT name, address FROM hosts ORDER BY name"
echo "== $work/hosts before"
cat hosts
echo "== hostsync ${settings[*]}"
set +e
"$bin/hostsync" "${settings[@]}"
code=$?
set -e
echo "exit code: $code"
echo "== $work/hosts after (pc1.lab and old.office are not this user's or not in the table: kept)"
cat hosts
echo "== the log, $XDG_STATE_HOME/hostsync/log.txt"
cat "$XDG_STATE_HOME/hostsync/log.txt"
echo "== hostsync again: nothing to change, nothing written"
before=$(stat -c '%y %i' hosts)
set +e
"$bin/hostsync" "${settings[@]}"
again=$?
set -e
echo "exit code: $again, file $([ "$(stat -c '%y %i' hosts)" = "$before" ] && echo untouched || echo rewritten)"
exit "$code"
