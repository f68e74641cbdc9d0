#!/usr/bin/env bash
# The long soak on a cluster of its own: builds tavro-soak, starts a private PostgreSQL
# cluster (as the tests do), runs the soak and removes the cluster.
#   bash scripts/soak.sh                  4 workstations, 10,000 operations, backends killed
#   bash scripts/soak.sh --seed 42 ...    any options of tavro-soak instead
# TAVRO_SOAK_BUILD=DIR uses tavro-soak already built in DIR (no build here).
set -euo pipefail
TAVRO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$TAVRO_ROOT/scripts/deps.sh"
tavro_deps
build=${TAVRO_SOAK_BUILD:-}
if [ -z "$build" ]; then
  build=$TAVRO_ROOT/build
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$TAVRO_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  cmake --build "$build" -j "${TAVRO_JOBS:-$(nproc)}" --target tavro-soak >/dev/null
fi
[ $# -gt 0 ] || set -- --connections 4 --operations 10000 --kill
work=$(mktemp -d /tmp/tavro-soak.XXXXXX)
trap 'bash "$TAVRO_ROOT/scripts/pgtest.sh" stop "$work/env"; rm -rf "$work"' EXIT
bash "$TAVRO_ROOT/scripts/pgtest.sh" start "$work/env" >/dev/null
mkdir -p "$work/tmp"
TAVRO_TEST_ENV=$work/env TMPDIR=$work/tmp QT_QPA_PLATFORM=offscreen "$build/bin/tavro-soak" "$@"
