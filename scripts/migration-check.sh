#!/usr/bin/env bash
# The upgrade of a database of the previous release: made by that release's own scripts
# (taken from git) with its demo plant and more weighings, upgraded by db/tavro-db, it
# keeps every row of every table (count and content of the columns it had) and ends
# equal to a database created new (pg_dump --schema-only, routines included); a second
# run changes nothing; a failing migration changes nothing; a database recorded as newer
# is refused and left alone. Given the build folder, some of the module's tests then run
# on a copy of a previous release's database (without demo data) upgraded as their
# template. Exit 77 (skipped) without the git history.
#   migration-check.sh [BUILD_DIR]     (TAVRO_TEST_ENV: the test cluster, as ctest sets it)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/.." && pwd)
anterior=${TAVRO_RELEASE_ANTERIOR:-5c78f0a}
envfile=${TAVRO_TEST_ENV:?TAVRO_TEST_ENV must name the file of the test cluster}
if ! git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  echo "SKIPPED: $src is no git clone: the previous release's scripts cannot be taken from it"
  exit 77
fi
git -C "$src" cat-file -e "$anterior^{commit}" 2>/dev/null ||
  { echo "FAIL: the history lacks the previous release $anterior (a shallow clone?)" >&2; exit 1; }
val() { sed -n "s/^$1=//p" "$envfile"; }
export PGHOST=$(val TAVRO_TEST_PGHOST) PGPORT=$(val TAVRO_TEST_PGPORT) PGUSER=$(val TAVRO_TEST_ADMIN_USER)
export PGPASSWORD=$(val TAVRO_TEST_ADMIN_PASSWORD) TAVRO_APP_USER=$(val TAVRO_TEST_APP_USER)
export TAVRO_APP_PASSWORD=$(val TAVRO_TEST_APP_PASSWORD)
work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-migracao.XXXXXX")
antigo=t_migracao_antigo_$$
novo=t_migracao_novo_$$
base=t_migracao_base_$$
limpa() {
  psql -X -q -d postgres -c "DROP DATABASE IF EXISTS $antigo WITH (FORCE)" -c "DROP DATABASE IF EXISTS $novo WITH (FORCE)" \
    -c "DROP DATABASE IF EXISTS $base WITH (FORCE)" || true
  rm -rf "$work"
}
trap limpa EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
q() { psql -X -q -At -v ON_ERROR_STOP=1 "$@"; }
tavro_db() { PGDATABASE=$antigo "$src/db/tavro-db" "$@"; }
esquema() { pg_dump --schema-only -d "$1" | grep -v '^\\\(un\)\?restrict '; }
# One query per table of the module: its rows and a digest of their content, over the
# columns the table has now (columns added later do not change the digest).
consultas() {
  q -d "$1" <<'SQL'
SELECT format('SELECT %L, count(*), md5(coalesce(string_agg(h, '''' ORDER BY h), '''')) FROM (SELECT md5(ROW(%s)::text) h FROM %I.%I) t;',
              n.nspname || '.' || c.relname,
              (SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) FROM pg_attribute a
                WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped),
              n.nspname, c.relname)
  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
 WHERE n.nspname LIKE 'tavro%' AND c.relkind IN ('r', 'p') AND c.relpersistence = 'p'
 ORDER BY 1
SQL
}
linhas() { q -d "$antigo" -F ' ' -f "$1"; }

echo "== the previous release ($anterior), with its demo plant"
mkdir "$work/anterior"
git -C "$src" archive "$anterior" db | tar -x -C "$work/anterior"
q -d postgres -c "CREATE DATABASE $antigo" -c "CREATE DATABASE $novo"
PGDATABASE=$antigo "$work/anterior/db/apply.sh" --demo
# Weighings of boxes at the widest values the release kept, and some of none.
q -d "$antigo" <<'SQL'
INSERT INTO tavro_pcp.lote_entrada_pesagem (id_lote_entrada, origem, quadro, marca, porta, peso_bruto, tara,
                                            peso_liquido, estabilidade, leituras_iguais, data_leitura)
SELECT l.id_lote_entrada, CASE WHEN l.id_lote_entrada % 3 = 0 THEN 'DIGITADO' ELSE 'BALANCA' END,
       CASE WHEN l.id_lote_entrada % 3 = 0 THEN NULL ELSE convert_to(chr(2) || '  12.345' || chr(3), 'UTF8') END,
       'MARCA ' || l.id_lote_entrada, '/dev/serial/by-id/' || repeat('p', 182), 12.345 + l.id_lote_entrada / 1000.0,
       0.5, 11.845 + l.id_lote_entrada / 1000.0, 'LEITURAS_IGUAIS_XXXX', 5, localtimestamp(3)
  FROM tavro_pcp.lote_entrada l
 WHERE NOT EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada_pesagem p WHERE p.id_lote_entrada = l.id_lote_entrada)
   AND l.id_lote_entrada % 4 <> 0;
SQL
consultas "$antigo" >"$work/consultas.sql"
linhas "$work/consultas.sql" >"$work/antes"
echo "tables: $(wc -l <"$work/antes"), rows: $(awk '{s += $2} END {print s}' "$work/antes")"
for t in tavro_pcp.lote_entrada tavro_pcp.lote_entrada_pesagem tavro_pcp.lote_entrada_estorno tavro_pcp.pallet; do
  n=$(awk -v t="$t" '$1 == t {print $2}' "$work/antes")
  echo "  $t: $n"
  [ "${n:-0}" -gt 0 ] || fail "the previous release's database holds no rows of $t"
done

echo "== upgraded"
tavro_db >"$work/upgrade.out" || { cat "$work/upgrade.out"; fail "tavro-db did not upgrade it"; }
cat "$work/upgrade.out"
grep -q '^Applying migration 0001_' "$work/upgrade.out" || fail "migration 0001 was not applied"
linhas "$work/consultas.sql" >"$work/depois"
diff "$work/antes" "$work/depois" || fail "the upgrade changed rows (table, rows, digest before and after)"
[ "$(q -d "$antigo" -c "SELECT string_agg(versao || ' ' || modo, ',' ORDER BY versao) FROM tavro.versao_banco")" = "1 migracao" ] ||
  fail "tavro.versao_banco does not record migration 1"

echo "== equal to a new database (created by two tavro-db at once)"
PGDATABASE=$novo "$src/db/tavro-db" >"$work/novo1.out" 2>&1 &
um=$!
PGDATABASE=$novo "$src/db/tavro-db" >"$work/novo2.out" 2>&1 || { cat "$work/novo2.out"; fail "the second tavro-db failed"; }
wait "$um" || { cat "$work/novo1.out"; fail "the first tavro-db failed"; }
[ "$(cat "$work/novo1.out" "$work/novo2.out" | grep -c '^Creating the module')" = 1 ] ||
  { cat "$work/novo1.out" "$work/novo2.out"; fail "the module was not created exactly once"; }
esquema "$antigo" >"$work/esquema.antigo"
esquema "$novo" >"$work/esquema.novo"
diff "$work/esquema.novo" "$work/esquema.antigo" || fail "the upgraded database differs from a new one (above: new <, upgraded >)"
echo "schema: $(grep -c '^CREATE TABLE' "$work/esquema.novo") tables, $(grep -c '^CREATE FUNCTION' "$work/esquema.novo") functions, the same"

# The state the following steps must keep: schema, every row (the version table too).
consultas "$antigo" >"$work/consultas.sql"
linhas "$work/consultas.sql" >"$work/estado"
igual() {
  esquema "$antigo" | diff "$work/esquema.antigo" - || fail "$1: the schema changed"
  linhas "$work/consultas.sql" | diff "$work/estado" - || fail "$1: rows changed"
}

echo "== applied again"
tavro_db >"$work/again.out" || { cat "$work/again.out"; fail "the second run failed"; }
! grep -q '^Applying migration' "$work/again.out" || fail "the second run applied a migration again"
igual "the second run"

echo "== libpq's own settings: a service file and a password file"
printf '[tavro_teste]\nhost=%s\nport=%s\nuser=%s\ndbname=%s\n' "$PGHOST" "$PGPORT" "$PGUSER" "$antigo" >"$work/pg_service.conf"
(umask 077 && printf '%s:%s:*:%s:%s\n' "$PGHOST" "$PGPORT" "$PGUSER" "$PGPASSWORD" >"$work/pgpass")
estado=$(env -u PGHOST -u PGPORT -u PGUSER -u PGPASSWORD -u PGDATABASE PGSERVICEFILE="$work/pg_service.conf" \
  PGSERVICE=tavro_teste PGPASSFILE="$work/pgpass" "$src/db/tavro-db" --status) || fail "tavro-db with a service file"
echo "$estado"
[ "$estado" = "database $antigo on $PGHOST:$PGPORT: version 1 of 1" ] || fail "tavro-db --status said: $estado"

echo "== a failing migration"
mkdir "$work/quebrada"
cp "$src"/db/migrations/*.sql "$work/quebrada/"
cat >"$work/quebrada/0002_quebrada.sql" <<'SQL'
ALTER TABLE tavro_pcp.lote_entrada ADD COLUMN coluna_nova integer DEFAULT 7;
UPDATE tavro_pcp.lote_entrada_pesagem SET porta = 'mudou';
DELETE FROM tavro_pcp.lote_entrada_estorno;
CREATE TABLE tavro_pcp.tabela_nova (id integer);
SELECT 1 / 0;
SQL
if tavro_db --migrations "$work/quebrada" >"$work/quebrada.out" 2>&1; then
  cat "$work/quebrada.out"
  fail "tavro-db reported success for a failing migration"
fi
grep -q 'division by zero' "$work/quebrada.out" || { cat "$work/quebrada.out"; fail "the failure was not shown"; }
igual "the failing migration"
echo "refused, nothing changed"

echo "== each migration in its own transaction"
mkdir "$work/duas"
cp "$src"/db/migrations/*.sql "$work/duas/"
echo 'CREATE TABLE tavro_pcp.tabela_da_segunda (id integer);' >"$work/duas/0002_segunda.sql"
printf 'CREATE TABLE tavro_pcp.tabela_da_terceira (id integer);\nSELECT 1 / 0;\n' >"$work/duas/0003_terceira.sql"
! tavro_db --migrations "$work/duas" >"$work/duas.out" 2>&1 || fail "tavro-db reported success for a failing migration"
[ "$(q -d "$antigo" -c "SELECT max(versao) FROM tavro.versao_banco")" = 2 ] || fail "migration 2 was not kept"
[ "$(q -d "$antigo" -c "SELECT to_regclass('tavro_pcp.tabela_da_segunda') IS NOT NULL, to_regclass('tavro_pcp.tabela_da_terceira') IS NULL")" = "t|t" ] ||
  fail "migration 2 should stay and migration 3 leave nothing"

echo "== a newer database is refused"
esquema "$antigo" >"$work/esquema.v2"
linhas "$work/consultas.sql" >"$work/estado.v2"
if tavro_db >"$work/recusa.out" 2>&1; then
  cat "$work/recusa.out"
  fail "tavro-db accepted a database newer than itself"
fi
cat "$work/recusa.out"
grep -q 'at version 2, newer than this tavro-db' "$work/recusa.out" || fail "the refusal does not say why"
esquema "$antigo" | diff "$work/esquema.v2" - || fail "the refused database changed"
linhas "$work/consultas.sql" | diff "$work/estado.v2" - || fail "the refused database's rows changed"

build=${1:-}
if [ -n "$build" ]; then
  echo "== the module's tests on an upgraded database of the previous release"
  q -d postgres -c "CREATE DATABASE $base"
  PGDATABASE=$base "$work/anterior/db/apply.sh"
  PGDATABASE=$base "$src/db/tavro-db" >/dev/null
  sed "s/^TAVRO_TEST_TEMPLATE=.*/TAVRO_TEST_TEMPLATE=$base/" "$envfile" >"$work/env"
  for t in module/tst_rotinas pallets/tst_pallet pallets/tst_palletdesmontar pallets/tst_enderecamento; do
    mkdir -p "$work/tmp/${t#*/}"
    env QT_QPA_PLATFORM=offscreen TAVRO_TEST_ENV="$work/env" TAVRO_MODULE="$build/bin/libtavro_pallet.so" \
      TMPDIR="$work/tmp/${t#*/}" TAVRO_LOG="$work/tmp/${t#*/}/tavro.log" ASAN_OPTIONS=detect_leaks=0 \
      "$build/tests/$t" >"$work/teste.out" 2>&1 || { cat "$work/teste.out"; fail "${t#*/} failed on the upgraded database"; }
    echo "${t#*/}: $(grep -E '^Totals:' "$work/teste.out")"
  done
fi
echo "migrations: every check passed"
