#!/usr/bin/env bash
# Builds Tarnwick (optimised, with debug info) and runs every test suite and end-to-end script.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
