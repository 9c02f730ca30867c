#!/bin/sh
# Runs a command under its own virtual X display (Mesa's software renderer), silent; exits 77,
# which CTest counts as skipped, when Xvfb is not installed. The server picks a free display
# number itself (-displayfd), so runs started side by side never share or steal one.
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed (Debian: apt-get install xvfb): skipping the window test"
  exit 77
fi
export SDL_AUDIODRIVER=dummy
# Under the sanitizers: the display stack (D-Bus, the GL driver that SDL unloads at exit) leaves
# allocations that cannot be told apart from ours by name, so leak checks stay with the suites
# that need no display. Memory errors are still caught here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export LIBGL_ALWAYS_SOFTWARE=1
tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$tmp/display" >"$tmp/server.log" 2>&1 &
server=$!
i=0
while ! grep -q '[0-9]' "$tmp/display" 2>/dev/null; do
  i=$((i + 1))
  if [ "$i" -gt 200 ] || ! kill -0 "$server" 2>/dev/null; then
    echo "the virtual display did not start:"; cat "$tmp/server.log"
    kill "$server" 2>/dev/null; rm -rf "$tmp"; exit 1
  fi
  sleep 0.05
done
DISPLAY=":$(tr -dc 0-9 < "$tmp/display")" "$@"
rc=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$tmp"
exit "$rc"
