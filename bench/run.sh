#!/usr/bin/env bash
# Builds the benchmark data sets once (kept in a PostgreSQL cluster of their own),
# then runs every benchmark and prints one line per figure, "name: value unit".
#   bash bench/run.sh
# The figures are measured with the server's durable defaults (fsync, synchronous
# commit, full-page writes), as a plant runs it. The data sets are loaded with those
# switched off, then the server restarts durable. TAVRO_BENCH_FAST=1 measures with them
# off as well (figures not comparable with a plant's). TAVRO_BENCH_DATA_ONLY=1 only
# builds the data sets (they take a while), without building or running anything.
# TAVRO_BENCH_BUILD=DIR runs the benchmarks already built in DIR (no build here);
# TAVRO_BENCHES="bench_a bench_b" runs only those.
set -euo pipefail
TAVRO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$TAVRO_ROOT/scripts/deps.sh"
. "$TAVRO_ROOT/scripts/pglib.sh"
tavro_deps
build=${TAVRO_BENCH_BUILD:-$TAVRO_ROOT/build-bench}
if [ "${TAVRO_BENCH_DATA_ONLY:-0}" != 1 ] && [ -z "${TAVRO_BENCH_BUILD:-}" ]; then
  cmake -S "$TAVRO_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "${TAVRO_JOBS:-$(nproc)}" >/dev/null
fi

state=${TAVRO_BENCH_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/tavro-bench}
if [ "$(id -u)" = 0 ] && [ -z "${TAVRO_BENCH_DIR:-}" ]; then
  mkdir -p "$state"
  runuser -u postgres -- test -x "$state" 2>/dev/null || state=/var/lib/tavro-bench
fi
mkdir -p "$state"; chmod 755 "$state"
umask 077
port=${TAVRO_BENCH_PORT:-54339}
data=$state/pg
secret() { head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24; }
if [ ! -f "$data/PG_VERSION" ]; then
  secret >"$state/admin.pw"; secret >"$state/app.pw"
  pg_init "$data" tavro_admin "$(cat "$state/admin.pw")"
fi
rapido=(shared_buffers=512MB fsync=off synchronous_commit=off full_page_writes=off)
duravel=(shared_buffers=512MB)
# A server left running by an earlier run may have either setting: start afresh.
pg_stop "$data"
pg_start "$data" "$port" "${rapido[@]}"
trap 'pg_stop "$data"' EXIT
export PGHOST=127.0.0.1 PGPORT=$port PGUSER=tavro_admin PGPASSWORD=$(cat "$state/admin.pw") PGDATABASE=postgres
# A data set is built again when its tables, seed or generator change; changed routines
# (all of them replaceable) are only applied again to the data set already built.
sum=$(cat "$TAVRO_ROOT"/db/tavro-db "$TAVRO_ROOT"/db/schema/*.sql "$TAVRO_ROOT"/db/migrations/*.sql "$TAVRO_ROOT"/db/demo/*.sql \
  "$TAVRO_ROOT"/bench/gerar_dados.sql | sha256sum | cut -d' ' -f1)
sum_rotinas=$(cat "$TAVRO_ROOT"/db/routines/*.sql | sha256sum | cut -d' ' -f1)
for escala in pequeno:1000:10 grande:200000:10; do
  IFS=: read -r nome pallets caixas <<<"$escala"
  if [ -n "${TAVRO_BENCH_SETS:-}" ] && [[ " $TAVRO_BENCH_SETS " != *" $nome "* ]]; then continue; fi
  if [ "$(cat "$state/$nome.sum" 2>/dev/null)" != "$sum" ]; then
    echo "Building data set $nome ($pallets pallets, $((pallets * caixas)) boxes)..." >&2
    rm -f "$state/$nome.sum"
    psql -X -q -c "DROP DATABASE IF EXISTS bench_$nome WITH (FORCE)" -c "CREATE DATABASE bench_$nome"
    PGDATABASE=bench_$nome TAVRO_APP_USER=tavro_app TAVRO_APP_PASSWORD=$(cat "$state/app.pw") "$TAVRO_ROOT/db/tavro-db" --demo >/dev/null
    PGDATABASE=bench_$nome psql -X -q -v ON_ERROR_STOP=1 -v pallets="$pallets" -v caixas_por_pallet="$caixas" \
      -f "$TAVRO_ROOT/bench/gerar_dados.sql"
    echo "$sum" >"$state/$nome.sum"
    echo "$sum_rotinas" >"$state/$nome.rotinas"
  elif [ "$(cat "$state/$nome.rotinas" 2>/dev/null)" != "$sum_rotinas" ]; then
    echo "Applying the changed routines to data set $nome..." >&2
    PGDATABASE=bench_$nome "$TAVRO_ROOT/db/tavro-db" >/dev/null
    echo "$sum_rotinas" >"$state/$nome.rotinas"
  fi
done
[ "${TAVRO_BENCH_DATA_ONLY:-0}" = 1 ] && exit 0
if [ "${TAVRO_BENCH_FAST:-0}" != 1 ]; then
  # What a fast load left unwritten reaches the disk at this checkpoint.
  psql -X -q -c CHECKPOINT
  pg_stop "$data"
  sync
  pg_start "$data" "$port" "${duravel[@]}"
fi
echo "server: fsync=$(psql -X -qAt -c 'SHOW fsync') synchronous_commit=$(psql -X -qAt -c 'SHOW synchronous_commit')" \
  "full_page_writes=$(psql -X -qAt -c 'SHOW full_page_writes')"
# The time of one WAL flush on this disk (fdatasync of one 8 kB write, the server's way
# here): the scan's p99 goal is one flush plus 2 ms.
if fluxo=$(pg_as_owner "$(pg_bindir)/pg_test_fsync" -s 1 -f "$data/pg_test_fsync.tmp" 2>/dev/null); then
  us=$(awk '$1 == "fdatasync" && $NF == "usecs/op" { print $(NF-1); exit }' <<<"$fluxo")
  [ -n "$us" ] && export TAVRO_BENCH_FLUSH_MS=$(awk -v u="$us" 'BEGIN { printf "%.2f", u / 1000 }')
  echo "wal_flush (pg_test_fsync, fdatasync): ${TAVRO_BENCH_FLUSH_MS:-?} ms"
fi
rm -f "$data/pg_test_fsync.tmp"
unset PGPASSWORD
export TAVRO_BENCH_HOST=127.0.0.1 TAVRO_BENCH_PORT_DB=$port TAVRO_DB_PASSWORD=$(cat "$state/app.pw")
todos=(
  "bench_leitura bench_pequeno bench_grande"
  "bench_etiquetas bench_pequeno bench_grande"
  "bench_relatorio"
  "bench_enderecamento bench_grande"
  "bench_validacao bench_grande"
  "bench_pesagem bench_grande"
  "bench_pesagem bench_grande --viagens"
  "bench_graficos bench_grande"
  "bench_ordem bench_grande"
  "bench_pallet_estacao bench_grande"
  "bench_produto bench_grande"
  "bench_estorno bench_grande"
  "bench_quantidade bench_grande"
  "bench_parada bench_grande"
  "bench_conferencia bench_grande"
  "bench_balanca"
  "bench_render bench_grande"
)
# A benchmark that fails (it checks the work it timed) does not stop the others: the
# failures are listed at the end and the run ends with status 1.
falhas=()
for linha in "${todos[@]}"; do
  read -r -a argv <<<"$linha"
  if [ -n "${TAVRO_BENCHES:-}" ] && [[ " $TAVRO_BENCHES " != *" ${argv[0]} "* ]]; then continue; fi
  echo "== ${argv[*]}"
  rc=0
  QT_QPA_PLATFORM=offscreen "$build/bench/${argv[0]}" "${argv[@]:1}" || rc=$?
  [ "$rc" = 0 ] || falhas+=("${argv[*]} (status $rc)")
done
if [ "${#falhas[@]}" -gt 0 ]; then
  echo "FAILED: ${#falhas[@]} benchmark(s):" >&2
  printf '  %s\n' "${falhas[@]}" >&2
  exit 1
fi
echo "all benchmarks passed their checks"
