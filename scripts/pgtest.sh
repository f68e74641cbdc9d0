#!/usr/bin/env bash
# The private PostgreSQL cluster of a test run (used by ctest as a fixture).
#   pgtest.sh start ENVFILE   initdb in /tmp, start on a free port, build the
#                             template database with db/tavro-db, write ENVFILE
#   pgtest.sh stop ENVFILE    stop the cluster and remove it
# Test binaries read ENVFILE (TAVRO_TEST_ENV) and copy the template per binary.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/pglib.sh"
cmd=${1:?usage: pgtest.sh start|stop ENVFILE}
envfile=${2:?usage: pgtest.sh start|stop ENVFILE}

stop_from_env() {
  [ -f "$envfile" ] || return 0
  local dir
  dir=$(sed -n 's/^TAVRO_TEST_PGDATA=//p' "$envfile")
  if [ -n "$dir" ] && [ -d "$dir" ]; then
    pg_stop "$dir"
    rm -rf "$(dirname "$dir")"
  fi
  rm -f "$envfile"
}

case "$cmd" in
  stop) stop_from_env ;;
  start)
    stop_from_env
    top=$(mktemp -d /tmp/tavro-pgtest.XXXXXX)
    chmod 755 "$top"
    dir=$top/data
    port=$(pg_free_port)
    secret() { head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24; }
    admin_pw=$(secret); app_pw=$(secret)
    pg_init "$dir" tavro_admin "$admin_pw"
    pg_start "$dir" "$port" fsync=off synchronous_commit=off full_page_writes=off max_connections=200
    export PGHOST=127.0.0.1 PGPORT=$port PGUSER=tavro_admin PGPASSWORD=$admin_pw PGDATABASE=postgres
    psql -X -q -c "CREATE DATABASE tavro_template"
    PGDATABASE=tavro_template TAVRO_APP_USER=tavro_app TAVRO_APP_PASSWORD=$app_pw "$here/../db/tavro-db" >/dev/null
    mkdir -p "$(dirname "$envfile")"
    umask 077
    cat >"$envfile" <<ENV
TAVRO_TEST_PGDATA=$dir
TAVRO_TEST_PGHOST=127.0.0.1
TAVRO_TEST_PGPORT=$port
TAVRO_TEST_ADMIN_USER=tavro_admin
TAVRO_TEST_ADMIN_PASSWORD=$admin_pw
TAVRO_TEST_APP_USER=tavro_app
TAVRO_TEST_APP_PASSWORD=$app_pw
TAVRO_TEST_TEMPLATE=tavro_template
ENV
    echo "test database cluster on 127.0.0.1:$port"
    ;;
  *) echo "usage: pgtest.sh start|stop ENVFILE" >&2; exit 2 ;;
esac
