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
  # The next box number the station issues belongs to no box, live or reversed.
  cat <<'SQL'
DO $$
DECLARE
    v_numero varchar;
BEGIN
    SELECT lpad(CAST(CASE WHEN s.is_called THEN s.last_value + 1 ELSE s.last_value END AS text),
                length(coalesce(nullif(p.formato_numero_caixa, ''), '000000000')), '0')
      INTO v_numero
      FROM tavro_pcp.sq_numero_caixa s, tavro_pcp.parametro_numero_etiqueta p
     WHERE p.codigo_empresa = 1;
    IF EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada WHERE numero_caixa = v_numero)
       OR EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada_estorno WHERE numero_caixa = v_numero) THEN
        RAISE EXCEPTION 'demo seed: the next box number % belongs to a demo box', v_numero;
    END IF;
END $$;
SQL
  echo 'COMMIT;'
} | psql -X -q -v ON_ERROR_STOP=1 -d "$db" -f -
psql -X -q -d postgres -c "DROP DATABASE $db"
echo "demo seed loads"
