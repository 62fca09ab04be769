#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The largest settings file the window reads, in its costliest form: 32 MiB of empty lines. The
# window opens, and SIGTERM saves its six positions with the file's lines kept and ends it within
# seconds, its memory a few times the file's size all along (a string for each line took it past a
# gigabyte, and a rewrite of the file for each position 80 s and 3 GB to end).
# Usage: xvfb-run -a -s "-screen 0 1024x768x24 -noreset" real_window_large_settings_test.sh path/to/tumblewisp
set -euo pipefail

source "$(dirname "$0")/real_window_session.sh"
file_bytes=$(( 32 << 20 ))
bound_kb=$(( 400 << 10 ))
ends_within=10

empty_lines() { head -c "$file_bytes" /dev/zero | tr '\0' '\n'; }

# Sets peak to the most memory the program has held so far, in kB; false once it has ended.
read_peak() {
    local key value rest
    while read -r key value rest; do
        [ "$key" = VmHWM: ] && peak=$value && return 0
    done 2>/dev/null < "/proc/$pid/status"
    return 1
}

start_window_with_file "$1" <(empty_lines)
read_peak || fail "the program ended"
opened_kb=$peak
[ "$opened_kb" -le "$bound_kb" ] || fail "the open window holds $((opened_kb >> 10)) MB"

kill -TERM "$pid"
started=$EPOCHREALTIME
ends_by=$(( SECONDS + ends_within ))
# Read without a pause until the end, as the save comes just before it.
while read_peak; do
    [ "$SECONDS" -lt "$ends_by" ] || fail "still running $ends_within s after SIGTERM"
done
wait "$pid" || fail "exit code $?"
ended_ms=$(( (${EPOCHREALTIME/./} - ${started/./}) / 1000 ))
[ "$peak" -le "$bound_kb" ] || fail "the program held $((peak >> 10)) MB as it saved"

saved=$'[Settings]\nBallCount=2\nSpeedRange=0\nSizeRange=1\nHeat=0\nDamping=0\nGravConst=0\n'
cmp -s <(empty_lines; printf '%s' "$saved") "$home/tumblewisp.INI" \
    || fail "the saved file holds $(stat -c %s "$home/tumblewisp.INI") bytes ending in: $(tail -c 100 "$home/tumblewisp.INI")"
echo "1 passed, 0 failed (open at $((opened_kb >> 10)) MB; saved and ended $ended_ms ms after SIGTERM, at $((peak >> 10)) MB)"
