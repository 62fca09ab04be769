#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Stop under a file-size limit, under a virtual X server: the movie cannot be written whole, and the
# program as shipped must report that in its box and go on, not be killed by SIGXFSZ; once the
# limit is lifted, Exit saves every frame.
# Usage: xvfb-run -a -s "-screen 0 1024x768x24 -noreset" real_window_file_size_test.sh path/to/tumblewisp
set -euo pipefail

source "$(dirname "$0")/real_window_session.sh"
# Room for a few frames of 300 KB, not for three seconds of them; a soft limit, so it can be lifted.
start_window "$1" '[Settings]\nBallCount=50\n' prlimit --fsize=2000000:unlimited --

click_at 324 500
wait_for_paints "$window" 21 || fail "the window stopped painting while recording"
click_at 324 500
wait_for_box 30
[ "$(xdotool getwindowname "$box")" = tumblewisp ] || fail "the box is not the program's"
close_box
# Recording goes on with every frame held: once there is room, Exit saves them all.
prlimit --pid "$pid" --fsize=unlimited
click_exit
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$home/tmp.avi")
[ "$frames" -gt 20 ] || fail "the movie saved on Exit holds $frames frames of the 21 or more recorded"
echo "1 passed, 0 failed"
