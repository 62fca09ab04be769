#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives the real window under a virtual X server with a window manager, as a person would: the
# frame stands at 93,186; a slider moved by mouse and keys, then Exit; the settings file must hold
# the new positions.
# Usage: xvfb-run -a -s "-screen 0 1024x768x24 -noreset" real_window_test.sh path/to/tumblewisp
set -euo pipefail

source "$(dirname "$0")/real_window_session.sh"
start_window "$1" '[Settings]\r\nBallCount=500\r\nHeat=250\r\n'

frame=$(xwininfo -id "$(frame_of "$window")")
grep -q 'Absolute upper-left X:  93$' <<<"$frame" && grep -q 'Absolute upper-left Y:  186$' <<<"$frame" \
    || fail "frame not at 93,186: $frame"
client=$(xwininfo -id "$window")
grep -q 'Width: 812$' <<<"$client" && grep -q 'Height: 517$' <<<"$client" || fail "client area not 812x517: $client"

# The gravity slider's track right of its handle: a click pages by 10, then Right adds 1.
click_at 753 370
wait_until 10 focused_on "$window" || fail "the window did not take the focus"
xdotool key Right
click_exit

settings=$(tr -d '\r' < "$home/tumblewisp.INI")
expected=$'[Settings]\nBallCount=500\nHeat=250\nSpeedRange=0\nSizeRange=1\nDamping=0\nGravConst=11'
[ "$settings" = "$expected" ] || fail "settings file holds: $settings"
echo "1 passed, 0 failed"
