#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one.
#   scripts/fuzz.sh            a short smoke run of each target (what CI does)
#   scripts/fuzz.sh RUNS       RUNS inputs per target (e.g. 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-}
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_FUZZ=ON \
  -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF -DTARNWICK_DESKTOP=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_prefs fuzz_remote fuzz_script
for t in prefs remote script; do
  corpus=$(mktemp -d)
  cp tests/fuzz/corpus/$t/* "$corpus"/ 2>/dev/null || true
  if [ -n "$runs" ]; then
    limit=(-runs="$runs")
  else
    limit=(-max_total_time="${FUZZ_SECONDS:-20}")
  fi
  echo "fuzz: $t"
  log=$(mktemp)
  if ! "$build/tests/fuzz/fuzz_$t" "${limit[@]}" -max_len=4096 -print_final_stats=1 "$corpus" \
      tests/fuzz/corpus/$t >"$log" 2>&1; then
    tail -40 "$log"
    echo "fuzz: $t found a failing input (see above)"
    exit 1
  fi
  grep -E 'stat::number_of_executed_units|Done' "$log" || true
  rm -f "$log"
  "$build/tests/fuzz/fuzz_$t" -runs=0 tests/fuzz/corpus/$t >/dev/null 2>&1
  rm -rf "$corpus"
done
