#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Without a runtime folder named (no XDG_RUNTIME_DIR), a second start still brings the covered
# window to the top: the two meet in runtime-USER of the temporary folder, which the first made
# private.
# Usage: xvfb-run -a -s "-screen 0 1024x768x24 -noreset" real_window_raise_test.sh path/to/tumblewisp
set -euo pipefail

source "$(dirname "$0")/real_window_session.sh"
without_runtime_folder=(env -u XDG_RUNTIME_DIR)
start_window "$1" '[Settings]\nBallCount=50\n' "${without_runtime_folder[@]}"
frame=$(frame_of "$window")

cover_window
env "${program_env[@]}" "${without_runtime_folder[@]}" "$home/tumblewisp" 2>"$home/second.txt" & second=$!
wait_until 10 gone "$second" || fail "the second start did not end"
wait "$second" || fail "the second start ended with $?"
[ "$(cat "$home/second.txt")" = "Tumblewisp is already running." ] || fail "second start said: $(cat "$home/second.txt")"
wait_until 10 above "$frame" "$cover" || fail "the window did not come forward"

folder="$home/runtime-$(id -un)"
[ "$(stat -c '%a %u' "$folder")" = "700 $(id -u)" ] || fail "runtime folder: $(stat -c '%A %U' "$folder")"
[ -S "$folder/Tumblewisp.socket" ] || fail "no channel in $folder"
echo "1 passed, 0 failed"
