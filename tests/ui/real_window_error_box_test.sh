#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# An error box under a virtual X server with a window manager, while another program has the
# focus: recording stops as memory runs short, the box reports it, and closing the box must
# leave the program running with its window.
# Usage: xvfb-run -a -s "-screen 0 1024x768x24 -noreset" real_window_error_box_test.sh path/to/tumblewisp
set -euo pipefail

source "$(dirname "$0")/real_window_session.sh"
start_window "$1" '[Settings]\nBallCount=50\n'

xmessage -geometry +700+20 "another program" & other=$!
wait_until 30 find_window '^xmessage$' || fail "the other program shows no window"
other_window=$found

# Record; then, with the other program in front, leave less room than the recording keeps back
# for the rest of the program, so that it stops at the next frame and says so in a box.
click_at 324 500
wait_for_paints "$window" 3 || fail "the window stopped painting while recording"
# The pointer goes over the other program, and twm gives it the focus.
xdotool mousemove --window "$other_window" 10 10
wait_until 10 focused_on "$other_window" || fail "the other program did not take the focus"
size_kb=$(awk '/^VmSize:/ { print $2 }' "/proc/$pid/status")
prlimit --pid "$pid" --as=$(( (size_kb + 8 * 1024) * 1024 ))

wait_for_box 60
[ -z "${SCREENSHOT:-}" ] || import -window root "$SCREENSHOT"
close_box
xdotool search --onlyvisible --name '^FormBalls$' >/dev/null || fail "the window is gone"
echo "1 passed, 0 failed"
