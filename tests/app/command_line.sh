#!/usr/bin/env bash
# The command line as a user meets it: each wrong input gives one line on standard error, exit
# code 2, and leaves the data folder untouched; outside text is printed escaped.
# usage: command_line.sh TARNWICK SCRIPTS_DIR
set -u
bin=$1 scripts=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

demo=$scripts/demo.tws
printf '{"fill": false}\0{garbage' > "$work/ads_nul.json"
printf '{"inEea": true}\0{garbage' > "$work/consent_nul.json"
printf 'wait 1e20\nquit\n' > "$work/wait_huge.tws"
: > "$work/a_file"
mkfifo "$work/fifo"

# name | exit code | standard error contains | arguments (after --data-dir DATA)
cases=$(cat <<'TABLE'
empty data dir        | 2 | --data-dir needs a folder, not an empty text         | --data-dir ""
headless, no script   | 2 | --headless needs a script to play                     | --headless
missing ads settings  | 2 | cannot open the ads settings file '/nonexistent'      | --headless --script "$demo" --ads-settings /nonexistent
missing consent file  | 2 | cannot open the consent settings file '/nonexistent'  | --headless --script "$demo" --consent-settings /nonexistent
ads settings folder   | 2 | the ads settings file '/tmp' is a folder              | --headless --script "$demo" --ads-settings /tmp
consent settings fifo | 2 | is not a regular file                                 | --headless --script "$demo" --consent-settings "$work/fifo"
data dir is a file    | 2 | the progress folder '$work/a_file' is not a folder    | --headless --script "$demo" --data-dir "$work/a_file"
data dir under a file | 2 | cannot be made: '$work/a_file' is not a folder        | --headless --script "$demo" --data-dir "$work/a_file/sub"
url with a password   | 2 | --remote-settings: 'http://127.0.0.1:9/x' carries a user name or password | --headless --script "$demo" --remote-settings http://user:secret@127.0.0.1:9/x
url of another kind   | 2 | --remote-settings: 'ftp://h/' is neither             | --headless --script "$demo" --remote-settings ftp://user:secret@h/
url with a space      | 2 | holds a space                                         | --headless --script "$demo" --remote-settings "http://h/a b"
script is a folder    | 2 | the script '$work' is a folder, not a file            | --headless --script "$work"
script is missing     | 2 | cannot open the script '$work/none.tws'               | --headless --script "$work/none.tws"
wait 1e20             | 2 | wait_huge.tws:1: SECONDS must be a number from 0 to 86400, not '1e20' | --headless --script "$work/wait_huge.tws"
window and fullscreen | 2 | --windowed and --fullscreen cannot be used together   | --windowed --fullscreen
unknown scene         | 2 | no scene named 'Nope'; the scenes are "Splash", "MainMenu", "GamePlay_Digging" and "Tarnwick Cave Environment" | --headless --script "$demo" --scene Nope
ads settings NUL      | 2 | ads settings: not valid JSON (a NUL byte at offset 15) | --headless --script "$demo" --ads-settings "$work/ads_nul.json"
consent settings NUL  | 2 | consent settings: not valid JSON (a NUL byte at offset 15) | --headless --script "$demo" --consent-settings "$work/consent_nul.json"
escaped file name     | 2 | cannot open the script 'a\x1b[2Jb\x0aerror: forged.tws' | --headless --script $'a\e[2Jb\nerror: forged.tws'
TABLE
)

while IFS='|' read -r name rc want args; do
  name=$(echo "$name" | xargs) rc=$(echo "$rc" | xargs)
  want=$(eval "printf '%s' \"$(echo "$want" | sed 's/^ *//; s/ *$//; s/"/\\"/g')\"")
  data=$work/data
  rm -rf "$data"
  eval "set -- --data-dir \"\$data\" $args"
  timeout 60 "$bin" "$@" >"$work/out" 2>"$work/err" </dev/null
  got=$?
  if [ "$got" -ne "$rc" ]; then fail "$name: exit code $got, wanted $rc: $(head -c 300 "$work/err")"; continue; fi
  grep -qF -- "$want" "$work/err" || { fail "$name: standard error lacks: $want; got: $(head -c 300 "$work/err")"; continue; }
  grep -q 'secret' "$work/err" "$work/out" && fail "$name: a password was printed"
  grep -q $'\e' "$work/err" "$work/out" && fail "$name: a raw escape character was printed"
  grep -q '^error: forged' "$work/err" "$work/out" && fail "$name: a forged line was printed"
  grep -qi 'damaged' "$work/err" && fail "$name: progress called damaged"
  # Refused before the game starts: one line, and nothing written anywhere.
  if [ "$name" != "wait 1e20" ]; then
    [ "$(wc -l < "$work/err")" -eq 1 ] || fail "$name: wanted one line, got: $(cat "$work/err")"
    [ -e "$data" ] && fail "$name: the data folder was created"
  fi
  echo "ok   $name"
done <<< "$cases"

# A remote settings value cannot colour the terminal or forge an error line.
printf '{"someKey": "\\u001b[2J\\nerror: forged"}' > "$work/evil.json"
cat > "$work/evil.tws" <<'TWS'
load GamePlay_Digging
wait 3
quit
TWS
rm -rf "$work/data"
"$bin" --headless --script "$work/evil.tws" --data-dir "$work/data" --remote-settings "file://$work/evil.json" \
  >"$work/out" 2>"$work/err"
got=$?
if [ "$got" -ne 0 ]; then fail "remote value escaped: exit code $got: $(tail -3 "$work/err")"
elif grep -q $'\e' "$work/out" "$work/err" || grep -q '^error: forged' "$work/out" "$work/err"; then
  fail "remote value escaped: a raw escape or a forged line was printed"
# The fetch answers on a worker thread, so its line is looked for once the session is over.
elif ! grep -qF "Fetched value for 'someKey': \x1b[2J\x0aerror: forged" "$work/out" "$work/err"; then
  fail "remote value escaped: the escaped value was not logged"
else echo "ok   remote value escaped"; fi

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
