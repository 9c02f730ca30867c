#!/usr/bin/env bash
# Builds Tarnwick and runs every test suite and end-to-end script: first the optimised build,
# then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded
# pieces under ThreadSanitizer, and a short run of each fuzz target.
#   scripts/test.sh           everything (what CI runs)
#   scripts/test.sh --quick   the optimised build only
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== optimised build"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
[ "${1:-}" = "--quick" ] && exit 0

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"

echo "== ThreadSanitizer: the threaded pieces"
threaded=(core voxel services_sdk services_sys ads kit physics)
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target "${threaded[@]/#/test_}"
for t in "${threaded[@]}"; do
  echo "-- test_$t"
  TSAN_OPTIONS="halt_on_error=1" build/tsan/tests/$t/test_$t --gtest_brief=1
done

echo "== fuzz targets (short run)"
FUZZ_SECONDS=10 ./scripts/fuzz.sh
