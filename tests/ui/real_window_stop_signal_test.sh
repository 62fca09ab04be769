#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A stop signal ends the real window at once whatever box is open, and what the box said goes to
# standard error: first with the box that closing opened, as the settings file cannot be written;
# then with a no-signal close that fails the same way; then with the box of a movie that could not
# be saved, where the settings are saved as the program ends.
# Usage: xvfb-run -a -s "-screen 0 1024x768x24 -noreset" real_window_stop_signal_test.sh path/to/tumblewisp TERM|INT|HUP
set -euo pipefail

source "$(dirname "$0")/real_window_session.sh"
signal=$2
# Each run's standard error lands in its home folder.
keeping_errors=(sh -c 'exec "$0" 2>"$HOME/errors.txt"')

# The promise is a second; this guard allows for a busy machine.
stop_now() {
    kill -s "$signal" "$pid"
    wait_until 5 gone "$pid" || fail "SIG$signal left the program running ($1)"
    local status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq 0 ] || fail "SIG$signal: exit code $status ($1)"
}
errors_hold() { grep -qF "$1" "$home/errors.txt"; }

# Read-only: as root the program refuses to replace a file without its owner's write bit.
start_window "$1" '[Settings]\nBallCount=50\n' "${keeping_errors[@]}"
chmod 444 "$home/tumblewisp.INI"
click_at 68 512
wait_for_box 60
stop_now "the box of a failed save on Exit"
errors_hold "Unable to write to $home/tumblewisp.INI: Read-only file" \
    || fail "standard error does not say the settings could not be written, and why: $(cat "$home/errors.txt")"

# No box yet: the save that the signal starts fails, and says so on standard error instead of a box.
start_program '[Settings]\nBallCount=50\n' "${keeping_errors[@]}"
chmod 444 "$home/tumblewisp.INI"
stop_now "a failed save on the signal"
errors_hold "Unable to write to $home/tumblewisp.INI: Read-only file" \
    || fail "standard error does not say the settings could not be written, and why: $(cat "$home/errors.txt")"

# A folder where the movie goes: Stop cannot save it, and says so in a box.
start_program '[Settings]\nBallCount=50\n' "${keeping_errors[@]}"
mkdir "$home/tmp.avi"
click_at 324 500
wait_for_paints "$window" 3 || fail "the window stopped painting while recording"
click_at 324 500
wait_for_box 60
stop_now "the box of a movie not saved"
errors_hold "$home/tmp.avi" || fail "standard error does not say the movie was not saved: $(cat "$home/errors.txt")"
grep -q '^GravConst=' "$home/tumblewisp.INI" || fail "the settings were not saved: $(cat "$home/tumblewisp.INI")"
echo "1 passed, 0 failed"
