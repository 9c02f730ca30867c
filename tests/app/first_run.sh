#!/usr/bin/env bash
# The README's first command on a machine without a usable display: scripts/run.sh says there is
# none, plays the demo in a temporary folder, tells what it played, and writes nothing in the
# player's own folders (so the first real start still shows the guided first play).
# usage: first_run.sh TARNWICK
set -u
bin=$1
# Under the sanitizers: opening (or failing to open) a display leaves the D-Bus library's
# allocations behind, which are not ours; memory errors are still caught.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
root=$(cd "$(dirname "$0")/../.." && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
failures=0
# A display number with no server behind it.
n=87
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done

for display in unset ":$n"; do
  if [ "$display" = unset ]; then set -- -u DISPLAY; else set -- DISPLAY="$display"; fi
  out=$(env -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME "$@" HOME="$home" \
        TARNWICK_BIN="$bin" timeout 120 "$root/scripts/run.sh" 2>&1)
  rc=$?
  echo "--- DISPLAY $display: exit code $rc"
  echo "$out"
  ok=1
  [ "$rc" -eq 0 ] || ok=0
  for want in "needs a display" "in a temporary data folder" "energy 100 -> 99" "picked it up (1 Coal" \
              "coins 0 -> 15"; do
    case "$out" in *"$want"*) ;; *) echo "missing: $want"; ok=0 ;; esac
  done
  if [ -n "$(ls -A "$home")" ]; then echo "the player's folders were written: $(find "$home")"; ok=0; fi
  [ "$ok" -eq 1 ] || failures=$((failures + 1))
done

# The window itself, on a display that names no server: exit 2 at once, never an invisible window.
out=$(env -u WAYLAND_DISPLAY DISPLAY=":$n" HOME="$home" timeout 20 "$bin" 2>&1 >/dev/null)
rc=$?
case "$rc:$out" in
  2:*"needs a display"*) ;;
  *) echo "tarnwick on DISPLAY=:$n: exit code $rc (wanted 2): $out"; failures=$((failures + 1)) ;;
esac
[ "$failures" -eq 0 ]
