#!/usr/bin/env bash
# Two copies of the game on one data folder, with kill -9 at random moments: the second copy must
# be refused every time without writing anything, and no progress that the first copy had saved
# may be lost.
# usage: two_copies.sh TARNWICK [RUNS]
set -u
tarnwick=$1
runs=${2:-100}
work=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
data=$work/data
lock=$data/tarnwick.lock
refused=0 confirmed=() killed_a=0 killed_b=0

fail() {
  echo "two_copies: run $1: $2" >&2
  for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && { echo "--- $f"; tail -5 "$f"; } >&2; done
  exit 1
}

# Sleeps a random time of up to $1 milliseconds.
nap() { sleep "$(printf '0.%03d' $((RANDOM % $1)))"; }

for run in $(seq 1 "$runs"); do
  # The first copy saves one key per run, confirms it after long enough for a flush, then plays on.
  printf 'load GamePlay_Digging\nset int Run%d 1\nwait 200\nprint int Run%d\nwait 4000\nquit\n' "$run" "$run" >"$work/a.tws"
  printf 'load GamePlay_Digging\nset int Intruder 1\nwait 10\nquit\n' >"$work/b.tws"
  # Line-buffered, so that the confirmation is out before a kill can come.
  # (AddressSanitizer must be told that stdbuf's preloaded library comes first.)
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" stdbuf -oL "$tarnwick" --headless --script "$work/a.tws" --data-dir "$data" >"$work/a.out" 2>"$work/a.err" &
  a=$!
  # The second copy starts only once the first one holds the folder, as the kernel's lock table
  # shows (trying the lock here would itself be a second holder).
  for _ in $(seq 1 500); do
    [ -e "$lock" ] && grep -q "FLOCK .* $a [0-9a-f]*:[0-9a-f]*:$(stat -c %i "$lock") " /proc/locks && break
    kill -0 "$a" 2>/dev/null || break
    sleep 0.01
  done
  kill -0 "$a" 2>/dev/null || fail "$run" "the first copy ended before it held the folder"
  nap 400
  "$tarnwick" --headless --script "$work/b.tws" --data-dir "$data" >"$work/b.out" 2>"$work/b.err" &
  b=$!
  # Sometimes the second copy is killed too, at whatever point it has reached.
  if [ $((RANDOM % 10)) -eq 0 ]; then nap 20; kill -9 "$b" 2>/dev/null; fi
  { wait "$b"; } 2>/dev/null
  rc=$?
  if [ "$rc" -eq 137 ]; then
    killed_b=$((killed_b + 1))
  else
    [ "$rc" -eq 2 ] || fail "$run" "the second copy exited $rc instead of 2"
    grep -qF "the progress folder \"$data\" is in use by another copy of the game" "$work/b.err" ||
      fail "$run" "the second copy did not name the folder in use"
    [ "$(wc -l <"$work/b.err")" -eq 1 ] && [ ! -s "$work/b.out" ] || fail "$run" "the second copy said more than one line"
    refused=$((refused + 1))
  fi
  nap 900
  kill -9 "$a" 2>/dev/null && killed_a=$((killed_a + 1))
  { wait "$a"; } 2>/dev/null
  grep -qx "Run$run=1" "$work/a.out" && confirmed+=("$run")

  # A third copy, alone now, checks the folder: no damage, every confirmed key, no intruder.
  {
    echo "load GamePlay_Digging"
    for r in "${confirmed[@]}"; do echo "expect int Run$r 1"; done
    echo "expect int Intruder 0"
    echo 'expect nolog "damaged"'
    echo 'expect nolog "cannot be read"'
    echo "quit"
  } >"$work/c.tws"
  "$tarnwick" --headless --script "$work/c.tws" --data-dir "$data" >"$work/c.out" 2>"$work/c.err" ||
    fail "$run" "the check found progress lost or damaged"
done
echo "two_copies: $runs runs: second copy refused $refused times (killed before answering $killed_b times)," \
  "first copy killed $killed_a times, ${#confirmed[@]} confirmed saves all kept, no damage"
[ $((refused + killed_b)) -eq "$runs" ] || exit 1
