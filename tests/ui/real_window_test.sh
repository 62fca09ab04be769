#!/usr/bin/env bash
# Drives the real window under a virtual X server, as a person would: a slider
# moved by mouse and keys, then Exit; the settings file must hold the new positions.
# Usage: xvfb-run -a real_window_test.sh path/to/tumblewisp
set -euo pipefail

exe=$1
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
# A copy of its own, so that the settings beside the real executable stay untouched.
cp "$exe" "$home/tumblewisp"
printf '[Settings]\r\nBallCount=500\r\nHeat=250\r\n' > "$home/tumblewisp.INI"

fail() { echo "FAIL: $*"; exit 1; }

"$home/tumblewisp" & pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --name '^FormBalls$' 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || fail "no window named FormBalls"

# Give the window a moment to take input once it is mapped.
sleep 1
geometry=$(xdotool getwindowgeometry "$window")
grep -q 'Position: 93,186' <<<"$geometry" || fail "window not at 93,186: $geometry"
grep -q 'Geometry: 812x517' <<<"$geometry" || fail "client area not 812x517: $geometry"

# The gravity slider's track right of its handle: a click pages by 10, then Right adds 1.
xdotool mousemove 846 556 click 1
sleep 0.3
xdotool key Right
sleep 0.3
# The Exit button.
xdotool mousemove 161 698 click 1

for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
wait "$pid" || fail "exit code $?"

settings=$(tr -d '\r' < "$home/tumblewisp.INI")
expected=$'[Settings]\nBallCount=500\nHeat=250\nSpeedRange=0\nSizeRange=1\nDamping=0\nGravConst=11'
[ "$settings" = "$expected" ] || fail "settings file holds: $settings"
echo "1 passed, 0 failed"
