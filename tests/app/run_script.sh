#!/usr/bin/env bash
# Runs one headless script in a fresh data folder and checks its exit code and, optionally, that
# its standard error contains a text.
# usage: run_script.sh TARNWICK SCRIPT EXPECTED_RC [STDERR_TEXT] [-- EXTRA OPTIONS...]
set -u
tarnwick=$1 script=$2 want_rc=$3
want_err=${4:-}
shift 3; [ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$tarnwick" --headless --script "$script" --data-dir "$dir/data" "$@" >"$dir/out" 2>"$dir/err"
rc=$?
cat "$dir/out"
cat "$dir/err" >&2
if [ "$rc" -ne "$want_rc" ]; then
  echo "expected exit code $want_rc, got $rc" >&2
  exit 1
fi
if [ -n "$want_err" ] && ! grep -qF -- "$want_err" "$dir/err"; then
  echo "expected standard error to contain: $want_err" >&2
  exit 1
fi
exit 0
