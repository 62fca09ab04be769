#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Records the real window at 2000 balls with its address space limited to what it uses plus
# Headroom MB (18 unless given, a little over what recording keeps back): recording must stop by
# itself with a playable movie and a message box, and the program must go on animating and still
# save its settings on Exit.
# Usage: xvfb-run -a -s "-screen 0 1024x768x24 -noreset" real_window_memory_test.sh path/to/tumblewisp [Headroom]
set -euo pipefail

source "$(dirname "$0")/real_window_session.sh"
headroom_mb=${2:-18}

start_window "$1" '[Settings]\nBallCount=2000\nSizeRange=30\nSpeedRange=20\nHeat=50\nDamping=50\nGravConst=5\n'
# A few ticks first, so the force pass's thread and the paint buffers count in the program's size.
wait_for_paints "$window" 3 || fail "the window does not paint"

size_kb=$(awk '/^VmSize:/ {print $2}' "/proc/$pid/status")
prlimit --pid "$pid" --as=$(( (size_kb + headroom_mb * 1024) * 1024 ))
started=$SECONDS
click_at 324 500

wait_for_box 600
stopped=$((SECONDS - started))
[ -n "${SCREENSHOT:-}" ] && import -window root "$SCREENSHOT"
movie="$home/tmp.avi"
[ -s "$movie" ] || fail "no movie beside the program"

close_box
[ -z "$(xdotool search --onlyvisible --name '^tumblewisp$' 2>/dev/null)" ] || fail "a second message followed"

stream=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=width,height,nb_frames,nb_read_frames -of default=nw=1 "$movie")
frames=$(sed -n 's/^nb_frames=//p' <<<"$stream")
read_frames=$(sed -n 's/^nb_read_frames=//p' <<<"$stream")
[ "$frames" = "$read_frames" ] || fail "header says $frames frames, ffmpeg read $read_frames"
[ "$frames" -ge 1 ] || fail "no frame held"

# Still animating.
wait_for_paints "$window" 2 || fail "the window stopped animating"

click_exit
grep -q '^BallCount=2000' "$home/tumblewisp.INI" || fail "settings not saved on Exit"
echo "1 passed, 0 failed ($frames frames, stopped after $stopped s, $headroom_mb MB over $((size_kb / 1024)) MB)"
