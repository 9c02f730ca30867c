#!/usr/bin/env bash
# Builds Tarnwick and starts it. Extra arguments go to the game (see `--help`).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target tarnwick
if [ $# -eq 0 ]; then
  # Until the window lands, play the demo session headless and show what happened.
  exec build/default/app/tarnwick --headless --script tests/scripts/demo.tws
fi
exec build/default/app/tarnwick "$@"
