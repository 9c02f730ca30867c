#!/bin/sh
# tarnwick without any display: exit code 2 and one line that says so and how to play headless.
# usage: no_display.sh TARNWICK DATA_DIR
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$1" --data-dir "$2" 2>&1 >/dev/null)
rc=$?
lines=$(printf '%s\n' "$out" | wc -l)
if [ "$rc" -ne 2 ]; then echo "exit code $rc, wanted 2: $out"; exit 1; fi
if [ "$lines" -ne 1 ]; then echo "wanted one line, got $lines: $out"; exit 1; fi
case "$out" in
  *"needs a display"*"--headless --script"*) exit 0 ;;
  *) echo "unexpected message: $out"; exit 1 ;;
esac
