#!/bin/sh
# Runs a command under a virtual X display (Mesa's software renderer), silent; exits 77, which
# CTest counts as skipped, when xvfb-run is not installed.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is not installed (Debian: apt-get install xvfb): skipping the window test"
  exit 77
fi
export SDL_AUDIODRIVER=dummy
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 1280x720x24" "$@"
