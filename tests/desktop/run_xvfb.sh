#!/bin/sh
# Runs a command under a virtual X display (Mesa's software renderer), silent; exits 77, which
# CTest counts as skipped, when xvfb-run is not installed.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is not installed (Debian: apt-get install xvfb): skipping the window test"
  exit 77
fi
export SDL_AUDIODRIVER=dummy
# Under the sanitizers: the display stack (D-Bus, the GL driver that SDL unloads at exit) leaves
# allocations that cannot be told apart from ours by name, so leak checks stay with the suites
# that need no display. Memory errors are still caught here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 1280x720x24" "$@"
