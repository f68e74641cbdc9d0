#!/usr/bin/env bash
# Loads the demo plant's seed (db/demo/*.sql) into a fresh copy of the test template,
# so that a broken seed fails the tests rather than the demo.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
envfile=${TAVRO_TEST_ENV:?TAVRO_TEST_ENV must name the file of the test cluster}
val() { sed -n "s/^$1=//p" "$envfile"; }
export PGHOST=$(val TAVRO_TEST_PGHOST) PGPORT=$(val TAVRO_TEST_PGPORT) PGUSER=$(val TAVRO_TEST_ADMIN_USER)
export PGPASSWORD=$(val TAVRO_TEST_ADMIN_PASSWORD)
db=tavro_demo_seed
psql -X -q -d postgres -c "DROP DATABASE IF EXISTS $db" -c "CREATE DATABASE $db TEMPLATE $(val TAVRO_TEST_TEMPLATE)"
{
  echo '\set ON_ERROR_STOP on'
  echo 'SET client_min_messages = warning;'
  echo 'BEGIN;'
  for f in "$here"/../db/demo/*.sql; do echo "\\i '$f'"; done
  echo 'COMMIT;'
} | psql -X -q -v ON_ERROR_STOP=1 -d "$db" -f -
psql -X -q -d postgres -c "DROP DATABASE $db"
echo "demo seed loads"
