#!/usr/bin/env bash
# The whole game against special files, links and oversized files at the paths it opens: each
# case ends on its own (no hang) with the exit code and the line it must give.
# usage: special_files.sh TARNWICK
set -u
tarnwick=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
printf 'load GamePlay_Digging\nset int DigCoins 5\nwait 1\nquit\n' >"$work/play.tws"
# The main menu's cave button logs the first analytics event, mid-play.
printf 'frames 2\npress CaveButton\nframes 1\nexpect event "SelectedMode_2" 1\nwait 1\nquit\n' >"$work/event.tws"
mkfifo "$work/fifo"
truncate -s $((16 * 1024 * 1024 + 1)) "$work/big.tws"

# check NAME WANT_RC TEXT SETUP -- OPTIONS...: SETUP runs in a fresh data folder $d first.
check() {
  local name=$1 want=$2 text=$3 setup=$4
  shift 5
  d=$work/$name
  mkdir -p "$d"
  (cd "$d" && eval "$setup")
  timeout 30 "$tarnwick" --headless --data-dir "$d" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  if [ "$rc" -ne "$want" ] || ! grep -qF -- "$text" "$work/out" "$work/err"; then
    echo "FAIL $name: exit $rc (want $want), output:" >&2
    cat "$work/out" "$work/err" >&2
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

s=$work/play.tws
check script_is_a_folder 2 "is a folder, not a file" ":" -- --script "$work"
check script_is_dev_zero 2 "not a regular file" ":" -- --script /dev/zero
check script_is_a_fifo 2 "not a regular file" ":" -- --script "$work/fifo"
check script_too_large 2 "too large (larger than 16 MiB)" ":" -- --script "$work/big.tws"
check ads_settings_dev_zero 2 "not a regular file" ":" -- --script "$s" --ads-settings /dev/zero
check ads_settings_missing 2 "No such file or directory" ":" -- --script "$s" --ads-settings /nonexistent
check consent_settings_urandom 2 "not a regular file" ":" -- --script "$s" --consent-settings /dev/urandom
check consent_settings_fifo 2 "not a regular file" ":" -- --script "$s" --consent-settings "$work/fifo"
# Progress that cannot be read is left alone, and the session that could not save says so at quit.
check prefs_is_a_fifo 1 "was not saved" "mkfifo prefs.bin" -- --script "$s"
check prefs_is_a_fifo_notice 1 "cannot be read (not a regular file), so it is left as it is" "mkfifo prefs.bin" -- --script "$s"
check prev_is_a_fifo 1 "was not saved" "mkfifo prefs.bin.prev" -- --script "$s"
check consent_record_fifo 0 "consent.json': not a regular file" "mkdir -m 700 state && mkfifo state/consent.json" -- --script "$s"
check consent_record_dev_zero 0 "symbolic link" "mkdir -m 700 state && ln -s /dev/zero state/consent.json" -- --script "$s"
check analytics_log_fifo 0 "analytics.jsonl: not a regular file" "mkdir -m 700 state && mkfifo state/analytics.jsonl" -- --scene MainMenu --script "$work/event.tws"

# A disk that takes nothing (a file size limit of 0 stops even root): the session plays, says once
# that it cannot save, and the quit that still cannot save exits 1 with its line.
d=$work/no_room
mkdir -p "$d"
# (The limit holds for files the output is sent to as well, so it goes through a pipe.)
(trap '' XFSZ; ulimit -f 0; exec timeout 30 "$tarnwick" --headless --data-dir "$d" --script "$s") 2>&1 >/dev/null |
  cat >"$work/err"
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 1 ] || ! grep -qF "at quit; the last changes are lost" "$work/err" ||
  [ "$(grep -c "Progress cannot be saved" "$work/err")" -ne 1 ]; then
  echo "FAIL no_room: exit $rc (want 1), output:" >&2
  cat "$work/err" >&2
  failures=$((failures + 1))
else
  echo "ok   no_room"
fi

# What a normal run leaves is private, and the progress survived.
d=$work/modes
mkdir -p "$d"
timeout 30 "$tarnwick" --headless --data-dir "$d/data" --script "$s" >/dev/null 2>&1
for f in "$d/data" "$d/data/prefs.bin" "$d/data/tarnwick.lock" "$d/data/cache"; do
  m=$(stat -c %a "$f" 2>/dev/null)
  case $f in */prefs.bin|*/tarnwick.lock) want=600 ;; *) want=700 ;; esac
  if [ "$m" != "$want" ]; then echo "FAIL mode of $f is $m, want $want" >&2; failures=$((failures + 1)); fi
done
printf 'expect int DigCoins 5\nquit\n' >"$work/check.tws"
timeout 30 "$tarnwick" --headless --data-dir "$d/data" --script "$work/check.tws" >/dev/null 2>&1 ||
  { echo "FAIL the progress of a normal run was not kept" >&2; failures=$((failures + 1)); }
exit $((failures > 0))
