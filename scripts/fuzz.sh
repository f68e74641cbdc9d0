#!/usr/bin/env bash
# Fuzzes every parser long (build-fuzz/, clang, libFuzzer, AddressSanitizer, UBSan).
#   fuzz.sh [TARGET...]   every target when none is named
# TAVRO_FUZZ_RUNS runs per target (default 10 000 000), TAVRO_FUZZ_PARALLEL targets at
# a time (default 2). Each target grows its own corpus in build-fuzz/corpus-long/<target>
# from the seeds in fuzz/corpus/<target>; a crash leaves its input in build-fuzz/ and
# fails the run. A finding becomes a seed once it is fixed (copy it to fuzz/corpus).
set -euo pipefail
TAVRO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$TAVRO_ROOT/scripts/deps.sh"
tavro_deps
build=$TAVRO_ROOT/build-fuzz
tavro_build_fuzz "$build"
runs=${TAVRO_FUZZ_RUNS:-10000000}
paralelo=${TAVRO_FUZZ_PARALLEL:-2}
if [ $# -gt 0 ]; then
  alvos=("$@")
else
  mapfile -t alvos < <(cd "$TAVRO_ROOT/fuzz/corpus" && ls)
fi
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

um() {
  local alvo=$1 corpus=$build/corpus-long/$1 log=$build/$1.log inicio fim
  mkdir -p "$corpus"
  cp -n "$TAVRO_ROOT/fuzz/corpus/$alvo"/* "$corpus"/ 2>/dev/null || true
  inicio=$(date +%s)
  if "$build/fuzz/$alvo" -runs="$runs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/$alvo-" "$corpus" >"$log" 2>&1; then
    fim=$(date +%s)
    echo "$alvo: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$') runs in $((fim - inicio)) s," \
      "$(grep -o 'cov: [0-9]*' "$log" | tail -1), corpus $(ls "$corpus" | wc -l) inputs: clean"
  else
    echo "$alvo: FAILED (see $log)"
    grep -E 'regra violada|runtime error|ERROR:' "$log" | head -5
    return 1
  fi
}

falhas=0
pids=()
for alvo in "${alvos[@]}"; do
  um "$alvo" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$paralelo" ]; then
    wait "${pids[0]}" || falhas=$((falhas + 1))
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do
  wait "$p" || falhas=$((falhas + 1))
done
[ "$falhas" = 0 ] || { echo "$falhas fuzz target(s) failed" >&2; exit 1; }
