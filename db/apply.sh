#!/usr/bin/env bash
# Applies the reference host database to one database: schemas in order, then the
# routines, then (with --demo) the seed of a small plant.
# Connection: the usual PG* variables of an administrator (PGHOST, PGPORT, PGUSER,
# PGPASSWORD, PGDATABASE). The login role of the application is
# $TAVRO_APP_USER (default tavro_app) with the password $TAVRO_APP_PASSWORD.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
demo=0
for a in "$@"; do
  case "$a" in
    --demo) demo=1 ;;
    *) echo "usage: db/apply.sh [--demo]" >&2; exit 2 ;;
  esac
done
: "${TAVRO_APP_PASSWORD:?TAVRO_APP_PASSWORD must hold the application login password}"
files=("$here"/schema/*.sql "$here"/routines/*.sql)
[ "$demo" = 1 ] && files+=("$here"/demo/*.sql)
{
  echo '\set ON_ERROR_STOP on'
  echo '\getenv app_password TAVRO_APP_PASSWORD'
  echo 'SET client_min_messages = warning;'
  echo 'BEGIN;'
  for f in "${files[@]}"; do echo "\\i '$f'"; done
  echo 'COMMIT;'
} | psql -X -q -v ON_ERROR_STOP=1 -v app_user="${TAVRO_APP_USER:-tavro_app}" -f -
