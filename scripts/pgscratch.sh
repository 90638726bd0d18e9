# Throwaway PostgreSQL server for tests and the demo (source this file).
# pgscratch_start: initdb into a new folder, listen on 127.0.0.1 and a socket
# in that folder on a free port, export PGHOST/PGPORT/PGUSER. Its log
# ($PGSCRATCH_DIR/server.log) names each line's database, so a test can
# count the statements of its own database.
# PGSCRATCH_OPTIONS adds server settings ("-c max_connections=100 ...").
# pgscratch_restart: stop and start the server again on the same port.
# pgscratch_stop: stop the server and remove the folder.

pgscratch_bin=${PGSCRATCH_BIN:-/usr/lib/postgresql/15/bin}

pgscratch_as() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

pgscratch_start() {
  PGSCRATCH_DIR=$(mktemp -d /tmp/hostsync-pg.XXXXXX)
  [ "$(id -u)" -eq 0 ] && chown postgres: "$PGSCRATCH_DIR"
  local port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  pgscratch_as "$pgscratch_bin/initdb" -D "$PGSCRATCH_DIR/data" -U postgres -A trust -E UTF8 >/dev/null
  pgscratch_as "$pgscratch_bin/pg_ctl" -D "$PGSCRATCH_DIR/data" -l "$PGSCRATCH_DIR/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$PGSCRATCH_DIR -c fsync=off -c 'log_line_prefix=%m [%p] %d ' ${PGSCRATCH_OPTIONS:-}" \
    start >/dev/null
  export PGHOST=127.0.0.1 PGPORT=$port PGUSER=postgres PGSCRATCH_DIR
}

pgscratch_restart() {
  pgscratch_as "$pgscratch_bin/pg_ctl" -D "$PGSCRATCH_DIR/data" -m fast -w restart >/dev/null
}

pgscratch_stop() {
  [ -n "${PGSCRATCH_DIR:-}" ] || return 0
  pgscratch_as "$pgscratch_bin/pg_ctl" -D "$PGSCRATCH_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$PGSCRATCH_DIR"
  unset PGSCRATCH_DIR
}
