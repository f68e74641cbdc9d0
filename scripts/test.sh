#!/usr/bin/env bash
# Builds everything and runs every test against a private PostgreSQL cluster.
# TAVRO_SANITIZE=1 builds with AddressSanitizer and UBSan in build-asan/.
# The plain run also fuzzes every parser briefly (build-fuzz/, clang): when the whole
# suite runs (no -R, -E, -L), or always with TAVRO_FUZZ=1; never with TAVRO_FUZZ=0.
set -euo pipefail
TAVRO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$TAVRO_ROOT/scripts/deps.sh"
tavro_deps
# Sources must be formatted with the project's .clang-format (bash scripts/format.sh).
bash "$TAVRO_ROOT/scripts/format.sh" --check
if [ "${TAVRO_SANITIZE:-0}" = 1 ]; then
  build=$TAVRO_ROOT/build-asan
  tavro_build "$build" -DTAVRO_SANITIZE=ON -DTAVRO_WERROR=ON
else
  build=$TAVRO_ROOT/build
  tavro_build "$build" -DTAVRO_SANITIZE=OFF -DTAVRO_WERROR=ON
fi
fuzz=${TAVRO_FUZZ:-}
if [ -z "$fuzz" ]; then
  fuzz=1
  for a in "$@"; do
    case $a in -R | -E | -L | --tests-regex | --exclude-regex | --label-regex | -R* | -E* | -L*) fuzz=0 ;; esac
  done
fi
[ "${TAVRO_SANITIZE:-0}" = 1 ] && fuzz=0
[ "$fuzz" = 1 ] && tavro_build_fuzz "$TAVRO_ROOT/build-fuzz"
cd "$build"
ctest --output-on-failure --timeout 600 "$@"
if [ "$fuzz" = 1 ]; then
  cd "$TAVRO_ROOT/build-fuzz"
  ctest --output-on-failure --timeout 600 "$@"
fi
