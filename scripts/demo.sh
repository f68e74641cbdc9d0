#!/usr/bin/env bash
# Builds the module and runs tavro-host with the pallet window against a local
# demo database: its own PostgreSQL cluster, kept between runs under the user's
# data folder, with the demo plant's data. Extra arguments go to tavro-host.
set -euo pipefail
TAVRO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$TAVRO_ROOT/scripts/deps.sh"
. "$TAVRO_ROOT/scripts/pglib.sh"
# Said before anything is installed or built.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "No display to show the window on: run the demo under a virtual display, e.g. 'xvfb-run -a bash scripts/demo.sh'." >&2
  exit 1
fi
tavro_deps
build=$TAVRO_ROOT/build
tavro_build "$build"

state=${TAVRO_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/tavro-demo}
if [ "$(id -u)" = 0 ] && [ -z "${TAVRO_DEMO_DIR:-}" ]; then
  # The server runs as "postgres": it must be able to reach its folder.
  mkdir -p "$state"
  runuser -u postgres -- test -x "$state" 2>/dev/null || state=/var/lib/tavro-demo
fi
port=${TAVRO_DEMO_PORT:-54329}
data=$state/pg
mkdir -p "$state"
chmod 755 "$state"
umask 077

secret() { head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24; }
if [ ! -f "$data/PG_VERSION" ]; then
  echo "Creating the demo database cluster in $data"
  secret >"$state/admin.pw"
  pg_init "$data" tavro_admin "$(cat "$state/admin.pw")"
  app_pw=$(secret)
  # libpq's password file: the programs find the password here, nothing else stores it.
  printf '127.0.0.1:%s:*:tavro_app:%s\n' "$port" "$app_pw" >"$state/pgpass"
fi
# Every running demo holds a shared lock on demo.lock: the last one to end stops the
# server, and a demo started beside another leaves the database as it is.
exec 8>"$state/demo.lock"
alone=0
flock -x -n 8 && alone=1
flock -s 8
# The lock stays with this script: no program it starts (the server first) holds it.
pg_running "$data" || pg_start "$data" "$port" 8>&-
# Everything the demo starts (simulators, pseudo-terminals) ends with it, then the server.
pids=()
demo_end() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if flock -x -n 8; then
    pg_stop "$data"
  else
    echo "Another demo still runs: its database server stays up."
  fi
}
trap demo_end EXIT

export PGHOST=127.0.0.1 PGPORT=$port PGUSER=tavro_admin PGPASSWORD=$(cat "$state/admin.pw") PGDATABASE=postgres
# The database tavro is created once with the demo plant, then upgraded in place by
# every demo (migrations keep its rows; the routines are replaced), as at a plant.
# TAVRO_DEMO_RELOAD=1 loads the demo plant again into a new database tavro.
app_pw=$(cut -d: -f5 "$state/pgpass")
demo_load() {
  echo "Loading the demo plant into database tavro"
  psql -X -q -c "SET client_min_messages = warning" -c "DROP DATABASE IF EXISTS tavro WITH (FORCE)" -c "CREATE DATABASE tavro"
  PGDATABASE=tavro TAVRO_APP_USER=tavro_app TAVRO_APP_PASSWORD=$app_pw "$TAVRO_ROOT/db/tavro-db" --demo
}
modulo=$(psql -X -At -d tavro -c "SELECT to_regclass('tavro_pcp.lote_entrada') IS NOT NULL" 2>/dev/null || echo f)
if [ "$alone" = 0 ]; then
  [ "$modulo" = t ] || { echo "Another demo is loading the demo plant: start this one when it is up." >&2; exit 1; }
  echo "Another demo runs: the database tavro is upgraded by the next demo started alone." >&2
elif [ "$modulo" != t ] || [ "${TAVRO_DEMO_RELOAD:-0}" = 1 ]; then
  demo_load
elif ! PGDATABASE=tavro "$TAVRO_ROOT/db/tavro-db"; then
  echo "The demo database could not be upgraded (see above): the demo plant is loaded anew." >&2
  demo_load
fi
# Operators of the demo for the login dialog (upper-case names, lower-case passwords).
# PESADOR is the weighing station's operator: like the application's login user it
# may enable the application role, so the host can also run as this operator.
touch "$state/usuarios.txt"
for u in SUPERVISOR OPERADOR PESADOR; do
  grep -qs "^$u " "$state/usuarios.txt" ||
    printf '%s %s\n' "$u" "$(secret | tr 'A-Z' 'a-z' | head -c 10)" >>"$state/usuarios.txt"
done
while read -r u pw; do
  TAVRO_PW=$pw psql -X -q -v ON_ERROR_STOP=1 -v u="$u" <<'SQL'
\getenv pw TAVRO_PW
SELECT NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'u') AS criar \gset
\if :criar
CREATE ROLE :"u" LOGIN;
\endif
ALTER ROLE :"u" PASSWORD :'pw';
SQL
done <"$state/usuarios.txt"
psql -X -q -v ON_ERROR_STOP=1 -c 'ALTER ROLE "PESADOR" NOINHERIT' -c 'GRANT tavro_role TO "PESADOR"'
# This workstation (the station name is the computer name): the demo workstation of the
# seed, with a keyboard barcode reader and a scale of each make (db/demo/61_estacao_balancas.sql,
# scripts/demo-balancas.txt), whose network scale listens on $scale_port.
station=${ClientName:-$(hostname)}
scale_port=${TAVRO_DEMO_SCALE_PORT:-9310}
psql -X -q -d tavro -v ON_ERROR_STOP=1 -v estacao="${station^^}" -v porta_balanca="$scale_port" <<'SQL'
UPDATE tavro_pcp.parametro_balanca d SET estacao = :'estacao'
 WHERE d.id_parametro_balanca = 61
   AND NOT EXISTS (SELECT 1 FROM tavro_pcp.parametro_balanca o
                    WHERE o.codigo_empresa = d.codigo_empresa AND o.estacao = :'estacao'
                      AND o.id_parametro_balanca <> 61);
UPDATE tavro_pcp.parametro_balanca_item SET ip = '127.0.0.1', ip_porta = CAST(:'porta_balanca' AS integer)
 WHERE id_parametro_balanca_item = 611;
INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, tipo_leitor, porta_impressora_1)
SELECT coalesce(max(id_parametro_balanca), 0) + 1, 1, :'estacao', 'T', 'PRN' FROM tavro_pcp.parametro_balanca
ON CONFLICT (codigo_empresa, estacao) DO NOTHING;
SQL
unset PGPASSWORD

# TAVRO_DEMO_USER=PESADOR runs the host as the weighing station's operator (the login
# of the station shows the session's user; the password is the one in usuarios.txt).
demo_user=${TAVRO_DEMO_USER:-tavro_app}
if [ "$demo_user" != tavro_app ]; then
  TAVRO_DB_PASSWORD=$(sed -n "s/^$demo_user //p" "$state/usuarios.txt")
  [ -n "$TAVRO_DB_PASSWORD" ] || { echo "No demo user $demo_user in $state/usuarios.txt" >&2; exit 1; }
  export TAVRO_DB_PASSWORD
  echo "Running as $demo_user (its password is in $state/usuarios.txt)."
fi
# The scales' serial port names (COM21...) are the pseudo-terminals of their simulators,
# at fixed paths of the demo's run folder.
run=$state/run
mkdir -p "$run"
scales=$TAVRO_ROOT/scripts/demo-balancas.txt
serial_map=$(while IFS='|' read -r item porta _; do
  case "$item" in '' | \#*) continue ;; esac
  [ "$porta" = TCP ] || printf '%s=%s\n' "$porta" "$run/$porta"
done <"$scales")
cat >"$state/tavro.ini" <<INI
[database]
server=127.0.0.1:$port/tavro
user=$demo_user
role=tavro_role
default_company=1
[module]
language=1
[serial]
$serial_map
[printer]
PRN=tcp://127.0.0.1:${TAVRO_DEMO_PRINTER_PORT:-9100}
INI
export TAVRO_CONFIG=$state/tavro.ini PGPASSFILE=$state/pgpass

# A label printer simulator on 127.0.0.1 (unless something already listens there): every
# label it receives is stored as a file. The pallet window proposes it as its port.
printer_port=${TAVRO_DEMO_PRINTER_PORT:-9100}
if ! (exec 3<>"/dev/tcp/127.0.0.1/$printer_port") 2>/dev/null; then
  "$build/bin/tavro-impressora-simulada" --port "$printer_port" --folder "$state/etiquetas" 8>&- &
  pids+=($!)
fi
port_ini=${TMPDIR:-/tmp}/VELMORA/PORT.INI
mkdir -p "$(dirname "$port_ini")"
if ! grep -qs '^\[F_Pallet\]' "$port_ini"; then
  printf '[F_Pallet]\nPort=tcp://127.0.0.1:%s\n' "$printer_port" >>"$port_ini"
fi
echo "Labels go to tcp://127.0.0.1:$printer_port; the simulator stores them in $state/etiquetas."

# One scale simulator per scale of the workstation, each on a script: the scale empty,
# a box put on, the weight settling, stable for some seconds, the box taken off, and
# again with the next weight. Serial scales write to one end of a pseudo-terminal pair
# (socat), the station reads the other end ($run/COMnn); the network scale listens on
# 127.0.0.1.
if (exec 3<>"/dev/tcp/127.0.0.1/$scale_port") 2>/dev/null; then
  echo "Port $scale_port is taken: the network scale reads what listens there (TAVRO_DEMO_SCALE_PORT changes it)." >&2
fi
echo "Scales of workstation ${station^^} (the station's scale list; logs in $run):"
while IFS='|' read -r item porta marca descricao ajustes pesos; do
  case "$item" in '' | \#*) continue ;; esac
  script=$run/balanca-$item.txt
  for _ in $(seq 300); do
    for kg in $pesos; do printf 'p 0\nespera 3000\nestabiliza %s 20\nespera 9000\n' "$kg"; done
  done >"$script"
  args=(--marca "$marca" --intervalo 150 --script "$script")
  for a in $ajustes; do args+=(--param "$a"); done
  if [ "$porta" = TCP ]; then
    args+=(--tcp "$scale_port")
    where="network 127.0.0.1:$scale_port"
  else
    rm -f "$run/$porta" "$run/$porta-simulador"
    socat pty,raw,echo=0,link="$run/$porta" pty,raw,echo=0,link="$run/$porta-simulador" 2>>"$run/socat.log" 8>&- &
    pids+=($!)
    for _ in $(seq 100); do
      [ -e "$run/$porta" ] && [ -e "$run/$porta-simulador" ] && break
      sleep 0.05
    done
    args+=(--pty "$run/$porta-simulador")
    where="serial $porta = $run/$porta"
  fi
  "$build/bin/tavro-balanca-simulada" "${args[@]}" </dev/null >"$run/balanca-$item.log" 2>&1 8>&- &
  pids+=($!)
  printf '  %-3s %-58s %s, weights %s kg\n' "$item" "$descricao" "$where" "${pesos// /, }"
done <"$scales"
echo "Open the station from the pallet window's context menu (\"Saída da Produção\"), or run the demo"
echo "with --station; TAVRO_DEMO_USER=PESADOR runs it as the station's operator."
echo "Database ready on 127.0.0.1:$port (settings: $TAVRO_CONFIG). Starting tavro-host."
"$build/bin/tavro-host" --pallet "$@" 8>&-
