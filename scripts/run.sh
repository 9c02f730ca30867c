#!/usr/bin/env bash
# Builds Tarnwick and opens its window. Extra arguments go to the game (see `--help`).
# Without a display it says so and plays the demo session headless instead.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target tarnwick
bin=build/default/app/tarnwick
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  "$bin" || true
  echo "Playing the demo session headless instead:"
  exec "$bin" --headless --script tests/scripts/demo.tws
fi
exec "$bin" "$@"
