# Shell functions to run a private PostgreSQL cluster, as a normal user or as root
# (then the server runs as the system user "postgres", since it refuses root).
# Source this file; every function prints its errors to stderr.

pg_bindir() {
  local d
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [ -x "$d/initdb" ] && { echo "$d"; return 0; }
  done
  echo "pglib: no PostgreSQL server found (apt-get install postgresql)" >&2
  return 1
}

# Runs a command as the cluster's owner.
pg_as_owner() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# A free TCP port on 127.0.0.1.
pg_free_port() {
  python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

# pg_init DIR ADMIN_USER ADMIN_PASSWORD: a new cluster with password authentication.
pg_init() {
  local dir=$1 user=$2 pw=$3 bin pwfile
  bin=$(pg_bindir) || return 1
  mkdir -p "$dir"
  pwfile=$(mktemp)
  printf '%s\n' "$pw" >"$pwfile"
  if [ "$(id -u)" = 0 ]; then chown postgres "$dir" "$pwfile"; fi
  chmod 700 "$dir"; chmod 600 "$pwfile"
  pg_as_owner "$bin/initdb" -D "$dir" -U "$user" --pwfile="$pwfile" --auth=scram-sha-256 \
      -E UTF8 --locale=C.UTF-8 >"$dir.initdb.log" 2>&1 \
    || { cat "$dir.initdb.log" >&2; rm -f "$pwfile"; return 1; }
  rm -f "$pwfile" "$dir.initdb.log"
}

# pg_start DIR PORT [extra postgres -c settings...]
pg_start() {
  local dir=$1 port=$2 bin opts=""
  shift 2
  bin=$(pg_bindir) || return 1
  for o in "$@"; do opts="$opts -c $o"; done
  pg_as_owner "$bin/pg_ctl" -D "$dir" -w -t 60 -l "$dir/server.log" \
      -o "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories=$dir $opts" start >/dev/null \
    || { tail -20 "$dir/server.log" >&2; return 1; }
}

pg_stop() {
  local dir=$1 bin
  bin=$(pg_bindir) || return 1
  [ -f "$dir/postmaster.pid" ] || return 0
  pg_as_owner "$bin/pg_ctl" -D "$dir" -m fast -w stop >/dev/null 2>&1 || true
}

pg_running() {
  local dir=$1 bin
  bin=$(pg_bindir) || return 1
  pg_as_owner "$bin/pg_ctl" -D "$dir" status >/dev/null 2>&1
}
