#!/usr/bin/env bash
# A long random-play session in the headless runner at full speed.
#   scripts/soak.sh [MINUTES_OF_GAME_TIME] [SEED]     (default 30 minutes, seed 1)
# Checks: exit 0, no error line, resident memory flat after the first minute (growth printed), and
# the store read back by a second run equal to what the session ended with (the keys that play
# writes, each read with the type it is stored as; see scripts/soak_script.py).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-30}
seed=${2:-1}
bin=${TARNWICK_BIN:-build/default/app/tarnwick}
[ -x "$bin" ] || { cmake --preset default >/dev/null && cmake --build --preset default --target tarnwick; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 scripts/soak_script.py "$minutes" "$seed" > "$work/soak.tws"
start=$(date +%s.%N)
"$bin" --headless --script "$work/soak.tws" --data-dir "$work/data" >"$work/out" 2>"$work/err" &
pid=$!
: > "$work/rss"
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$rss" ] && echo "$(date +%s.%N) $rss" >> "$work/rss"
  sleep 0.5
done
set +e
wait "$pid"
rc=$?
set -e
end=$(date +%s.%N)
echo "soak: $minutes min of game time in $(echo "$end - $start" | bc) s of real time, exit $rc"
errors=$(grep -c '^error:' "$work/err" || true)
echo "soak: error lines: $errors"
grep '^error:' "$work/err" | head -5 || true
# Memory: the sample at one minute of game time (1/minutes of the run) against the last one.
python3 - "$work/rss" "$minutes" <<'PY'
import sys
rows = [tuple(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
minutes = float(sys.argv[2])
if len(rows) < 4:
    print("soak: too few memory samples"); sys.exit(0)
t0, t1 = rows[0][0], rows[-1][0]
per_min = (t1 - t0) / minutes
# The scenes differ in size, so compare peaks over windows: minutes 1-6 against the last five.
early = [r[1] for r in rows if per_min <= r[0] - t0 <= 6 * per_min] or [rows[0][1]]
late = [r[1] for r in rows if r[0] - t0 >= t1 - t0 - 5 * per_min] or [rows[-1][1]]
a, b = max(early), max(late)
print("soak: resident memory peak in minutes 1-6 %.1f MB, in the last 5 minutes %.1f MB, growth %.1f MB (%.1f%%)"
      % (a / 1024, b / 1024, (b - a) / 1024, 100.0 * (b - a) / a))
PY
grep -E '^[A-Za-z]+=' "$work/out" | sort > "$work/final"
# A second run reads the store back.
sed -n '/^print /p' "$work/soak.tws" > "$work/readback.tws"
echo quit >> "$work/readback.tws"
"$bin" --headless --script "$work/readback.tws" --data-dir "$work/data" 2>/dev/null | grep -E '^[A-Za-z]+=' | sort > "$work/again"
if diff -u "$work/final" "$work/again"; then
  echo "soak: the store read back equals the session's final state ($(wc -l < "$work/final") keys)"
else
  echo "soak: the store read back differs from the session's final state"; rc=1
fi
cat "$work/final" | tr '\n' ' '; echo
# A key that reads 0 at the end may never have been written: its readback proves little.
zero=$(grep -E '=0$' "$work/final" | cut -d= -f1 | tr '\n' ' ')
[ -z "$zero" ] || echo "soak: keys that read 0 at the end (their readback proves little): $zero"
[ "$rc" -eq 0 ] && [ "$errors" -eq 0 ]
