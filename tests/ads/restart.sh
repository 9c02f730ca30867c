#!/usr/bin/env bash
# Runs two headless scripts one after the other in one fresh data folder, as two processes, so the
# second launch sees what the first stored (the store and the consent record).
# usage: restart.sh RUN_SCRIPT TARNWICK FIRST_SCRIPT SECOND_SCRIPT [EXTRA OPTIONS...]
set -u
run=$1 tarnwick=$2 first=$3 second=$4
shift 4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$run" "$tarnwick" "$first" 0 "" -- --data-dir "$dir/data" "$@" || exit 1
"$run" "$tarnwick" "$second" 0 "" -- --data-dir "$dir/data" "$@" || exit 1
