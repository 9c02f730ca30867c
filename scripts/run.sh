#!/usr/bin/env bash
# Builds Tarnwick and opens its window. Extra arguments go to the game (see `--help`).
# Without a usable display the game says so, and this plays the demo session headless instead, in
# a temporary data folder: the player's own progress is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${TARNWICK_BIN:-}
if [ -z "$bin" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target tarnwick
  bin=build/default/app/tarnwick
fi
[ $# -eq 0 ] || exec "$bin" "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The window's standard error is shown as it comes and kept, to tell "no display" from other exits.
set +e
{ "$bin" 2>&1 1>&3 3>&- | tee "$work/window.err" >&2; } 3>&1
rc=${PIPESTATUS[0]}
set -e
if [ "$rc" -ne 2 ] || ! grep -qE "needs a display|not built in" "$work/window.err"; then exit "$rc"; fi

echo "Playing the demo session headless instead (tests/scripts/demo.tws, in a temporary data folder)."
set +e
"$bin" --headless --script tests/scripts/demo.tws --data-dir "$work/data" >"$work/out" 2>"$work/err"
rc=$?
set -e
if [ "$rc" -ne 0 ]; then
  cat "$work/out" "$work/err"
  echo "The demo session failed (exit code $rc)."
  exit "$rc"
fi
# The session prints KEY=VALUE lines: coins and energy before and after, the bag after the pick.
value() { grep "^$1=" "$work/out" | sed -n "$2p" | cut -d= -f2; }
echo "In the backyard the cat:"
echo "  dug one stroke of the shovel (energy $(value DigEnergy 1) -> $(value DigEnergy 2)) and freed a buried ore,"
echo "  picked it up ($(value DigCoal 1) Coal, $(value DigGems 1) item in the bag),"
echo "  and sold it at the store: coins $(value DigCoins 1) -> $(value DigCoins 2)."
echo "Your own progress was not touched. Play it yourself in the window: ./scripts/run.sh on a desktop."
