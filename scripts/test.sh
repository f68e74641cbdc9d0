#!/usr/bin/env bash
# Builds everything and runs every test against a private PostgreSQL cluster.
# TAVRO_SANITIZE=1 builds with AddressSanitizer and UBSan in build-asan/.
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
cd "$build"
ctest --output-on-failure --timeout 600 "$@"
