#!/usr/bin/env bash
# The Debian package of a build: makes it (cpack), checks what it holds and what
# lintian says; as root also installs it into a scratch root (dpkg --root), runs the
# installed commands, opens the installed host offscreen against the test cluster
# (pallet window, then the station) and removes the package again.
#   package-check.sh BUILD_DIR      (TAVRO_TEST_ENV: the test cluster, as ctest sets it)
set -euo pipefail
build=$(cd "${1:?usage: package-check.sh BUILD_DIR}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-pacote.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$build"
cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/tavro_*.deb)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# What it holds, and where.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
echo "files: $(grep -vc '/$' "$work/files") (and $(grep -c '/$' "$work/files") folders)"
for f in /usr/bin/tavro-host /usr/bin/tavro-db /usr/bin/tavro-balanca-simulada /usr/bin/tavro-impressora-simulada \
  "/usr/lib/$arch/tavro/libtavro_pallet.so" /usr/share/tavro/db/versao_banco.sql /usr/share/tavro/db/schema/00_roles.sql \
  /usr/share/tavro/db/routines/99_grants.sql /usr/share/tavro/demo/10_empresa.sql /usr/share/man/man1/tavro-db.1.gz /usr/share/applications/tavro-host.desktop \
  /usr/share/applications/tavro-estacao.desktop /usr/share/icons/hicolor/scalable/apps/tavro.svg \
  /etc/tavro/tavro.ini /usr/share/doc/tavro/copyright /usr/share/doc/tavro/changelog.gz \
  /usr/share/man/man1/tavro-host.1.gz; do
  grep -qxF "$f" "$work/files" || fail "the package lacks $f"
done
# Every script tavro-db applies, the demo plant apart from them.
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
for f in "$src"/db/schema/*.sql "$src"/db/routines/*.sql "$src"/db/migrations/*.sql; do
  grep -qxF "/usr/share/tavro/db/${f#"$src"/db/}" "$work/files" || fail "the package lacks db/${f#"$src"/db/}"
done
for f in "$src"/db/demo/*.sql; do
  grep -qxF "/usr/share/tavro/demo/${f#"$src"/db/demo/}" "$work/files" || fail "the package lacks db/${f#"$src"/db/}"
done
! grep -q '^/usr/share/tavro/db/demo' "$work/files" || fail "the demo plant is among the module's scripts"
dpkg-deb -I "$deb" conffiles | grep -qxF /etc/tavro/tavro.ini || fail "/etc/tavro/tavro.ini is no conffile"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for d in libqt6core6 libqt6widgets6 libqt6sql6 libqt6serialport6 libc6 libqt6sql6-psql; do
  grep -qE "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends lacks $d"
done

# lintian: no error (the warnings are listed).
if command -v lintian >/dev/null; then
  lintian --fail-on error --no-tag-display-limit "$deb" >"$work/lintian" 2>&1 || { cat "$work/lintian"; fail "lintian"; }
  echo "lintian: $(grep -c '^E:' "$work/lintian" || true) errors, $(grep -c '^W:' "$work/lintian" || true) warnings"
  grep '^[EW]:' "$work/lintian" || true
else
  echo "lintian not installed: skipped"
fi

[ "$(id -u)" = 0 ] || { echo "not root: installation skipped"; exit 0; }

# Installed into a scratch root (its dependencies are this machine's own).
root=$work/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i"; }
for c in tavro-host tavro-db tavro-balanca-simulada tavro-impressora-simulada; do
  v=$(env -u DISPLAY XDG_RUNTIME_DIR="$work" "$root/usr/bin/$c" --version) || fail "$c --version"
  grep -q "^$c [0-9]" <<<"$v" || fail "$c --version said: $v"
  env -u DISPLAY XDG_RUNTIME_DIR="$work" "$root/usr/bin/$c" --help | grep -q -- '--version' || fail "$c --help"
done
echo "installed: $(env -u DISPLAY XDG_RUNTIME_DIR="$work" "$root/usr/bin/tavro-host" --version)"

# The installed host against a database of the test cluster.
set -a
. "${TAVRO_TEST_ENV:?TAVRO_TEST_ENV names the test cluster}"
set +a
export PGHOST=$TAVRO_TEST_PGHOST PGPORT=$TAVRO_TEST_PGPORT PGUSER=$TAVRO_TEST_ADMIN_USER
export PGPASSWORD=$TAVRO_TEST_ADMIN_PASSWORD PGDATABASE=postgres
db=t_pacote_$$
demo_db=t_pacote_demo_$$
admin_pw=$PGPASSWORD
trap 'PGPASSWORD=$admin_pw psql -X -q -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" -c "DROP DATABASE IF EXISTS $demo_db WITH (FORCE)" || true; rm -rf "$work"' EXIT
# The installed tavro-db sets up a new database, then one with the demo plant.
psql -X -q -c "CREATE DATABASE $db" -c "CREATE DATABASE $demo_db"
export TAVRO_APP_USER=$TAVRO_TEST_APP_USER
printf '%s\n' "$TAVRO_TEST_APP_PASSWORD" >"$work/app.pw"
PGDATABASE=$db "$root/usr/bin/tavro-db" --app-password-file "$work/app.pw" >"$work/db.out" 2>&1 ||
  { cat "$work/db.out"; fail "the installed tavro-db"; }
cat "$work/db.out"
PGDATABASE=$demo_db "$root/usr/bin/tavro-db" --demo --app-password-file "$work/app.pw" >"$work/demo.out" 2>&1 ||
  { cat "$work/demo.out"; fail "the installed tavro-db --demo"; }
[ "$(psql -X -At -d "$demo_db" -c 'SELECT count(*) > 0 FROM tavro_pcp.lote_entrada')" = t ] ||
  fail "tavro-db --demo loaded no demo box"
rm -f "$work/app.pw"
psql -X -q -d "$db" -c "INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao,
  tipo_leitor) VALUES (1, 1, upper('$(hostname)'), 'T')"
cat >"$work/tavro.ini" <<INI
[database]
server=$TAVRO_TEST_PGHOST:$TAVRO_TEST_PGPORT/$db
user=$TAVRO_TEST_APP_USER
INI
unset PGPASSWORD
mkdir -m 700 "$work/run"
host_run() {
  env -u DISPLAY XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen TAVRO_CONFIG="$work/tavro.ini" TAVRO_LOG="$work/tavro.log" \
    TAVRO_DB_PASSWORD="$TAVRO_TEST_APP_PASSWORD" TMPDIR="$work" timeout 60 "$root/usr/bin/tavro-host" --check "$@"
}
host_run --pallet >"$work/pallet.out" 2>&1 || { cat "$work/pallet.out"; fail "tavro-host --pallet --check"; }
cat "$work/pallet.out"
grep -qxF "module: $root/usr/lib/$arch/tavro/libtavro_pallet.so" "$work/pallet.out" || fail "not the installed module"
grep -qx 'open: F_Pallet' "$work/pallet.out" || fail "the pallet window did not open"
! grep -q '^left open:' "$work/pallet.out" || fail "a window stayed open"
host_run --station >"$work/station.out" 2>&1 || { cat "$work/station.out"; fail "tavro-host --station --check"; }
cat "$work/station.out"
grep -qx 'station: F_ImpressaoEtiquetasLogin' "$work/station.out" || fail "the station's login did not open"
grep -q ' conexao: conectado a ' "$work/tavro.log" || fail "the log lacks the connection"
! grep -qF "$TAVRO_TEST_APP_PASSWORD" "$work/tavro.log" || fail "the log holds the password"

# Removed, then purged: nothing of it stays.
dpkg --root="$root" --force-script-chrootless -r tavro >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
[ ! -e "$root/usr/bin/tavro-host" ] || fail "tavro-host stayed after removal"
[ -e "$root/etc/tavro/tavro.ini" ] || fail "removal took the conffile (only purging does)"
dpkg --root="$root" --force-script-chrootless -P tavro >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -P"; }
left=$(cd "$root" && find . -path ./var -prune -o ! -type d -print)
[ -z "$left" ] || fail "purging left: $left"
echo "package installed, run and removed"
