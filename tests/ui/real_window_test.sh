#!/usr/bin/env bash
# Drives the real window under a virtual X server, as a person would: a slider
# moved by mouse and keys, then Exit; the settings file must hold the new positions.
# Usage: xvfb-run -a real_window_test.sh path/to/tumblewisp
set -euo pipefail

source "$(dirname "$0")/real_window_session.sh"
start_window "$1" '[Settings]\r\nBallCount=500\r\nHeat=250\r\n'

geometry=$(xdotool getwindowgeometry "$window")
grep -q 'Position: 93,186' <<<"$geometry" || fail "window not at 93,186: $geometry"
grep -q 'Geometry: 812x517' <<<"$geometry" || fail "client area not 812x517: $geometry"

# The gravity slider's track right of its handle: a click pages by 10, then Right adds 1.
xdotool mousemove 846 556 click 1
sleep 0.3
xdotool key Right
sleep 0.3
click_exit

settings=$(tr -d '\r' < "$home/tumblewisp.INI")
expected=$'[Settings]\nBallCount=500\nHeat=250\nSpeedRange=0\nSizeRange=1\nDamping=0\nGravConst=11'
[ "$settings" = "$expected" ] || fail "settings file holds: $settings"
echo "1 passed, 0 failed"
