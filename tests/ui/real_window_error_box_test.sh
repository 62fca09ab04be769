#!/usr/bin/env bash
# An error box under a virtual X server with a window manager, while another program has the
# focus: recording stops as memory runs short, the box reports it, and closing the box must
# leave the program running with its window.
# Usage: xvfb-run -a real_window_error_box_test.sh path/to/tumblewisp
set -euo pipefail

source "$(dirname "$0")/real_window_session.sh"
start_window "$1" '[Settings]\nBallCount=50\n'

xmessage -geometry +700+20 "another program" & other=$!
for _ in $(seq 50); do
    other_window=$(xdotool search --onlyvisible --name '^xmessage$' 2>/dev/null | head -1) && [ -n "$other_window" ] && break
    sleep 0.1
done
[ -n "$other_window" ] || fail "the other program shows no window"

# Record; then, with the other program in front, leave less room than the recording keeps back
# for the rest of the program, so that it stops at the next frame and says so in a box.
click_at 324 500
sleep 1
# The pointer goes over the other program, and twm gives it the focus.
xdotool mousemove --window "$other_window" 10 10
sleep 0.3
[ "$(xdotool getwindowfocus)" = "$other_window" ] || fail "the other program did not take the focus"
size_kb=$(awk '/^VmSize:/ { print $2 }' "/proc/$pid/status")
prlimit --pid "$pid" --as=$(( (size_kb + 8 * 1024) * 1024 ))

box=
for _ in $(seq 150); do
    box=$(xdotool search --onlyvisible --name '^tumblewisp$' 2>/dev/null | head -1) && [ -n "$box" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before it showed the box"
    sleep 0.2
done
[ -n "$box" ] || fail "no error box"
[ -z "${SCREENSHOT:-}" ] || import -window root "$SCREENSHOT"

# Close the box as a person would: the pointer over it, then Enter on its OK button.
xdotool mousemove --window "$box" 20 20
sleep 0.3
xdotool key Return
sleep 2
kill -0 "$pid" 2>/dev/null || fail "closing the error box ended the program"
xdotool search --onlyvisible --name '^FormBalls$' >/dev/null || fail "the window is gone"
echo "1 passed, 0 failed"
