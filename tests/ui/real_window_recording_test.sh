#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Records the real window under a virtual X server with a window manager: Record, 21 pictures, Stop. The movie beside
# the program must be an 18 fps 640 × 480 palette movie whose frames decode to pictures of the swarm.
# Usage: xvfb-run -a -s "-screen 0 1024x768x24 -noreset" real_window_recording_test.sh path/to/tumblewisp
set -euo pipefail

source "$(dirname "$0")/real_window_session.sh"
start_window "$1" '[Settings]\nBallCount=300\nSizeRange=12\nSpeedRange=20\nHeat=50\nDamping=50\nGravConst=5\n'

# The Rec/Stop button; every picture painted while recording is a frame.
click_at 324 500
wait_for_paints "$window" 21 || fail "the window stopped painting while recording"
[ -e "$home/tmp.avi" ] && fail "a movie was written while recording"
click_at 324 500
movie="$home/tmp.avi"
wait_until 30 test -s "$movie" || fail "Stop wrote no movie"

stream=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=codec_type,width,height,pix_fmt,r_frame_rate,nb_frames,nb_read_frames -of default=nw=1 "$movie")
for field in codec_type=video width=640 height=480 pix_fmt=pal8 r_frame_rate=18/1; do
    grep -qx "$field" <<<"$stream" || fail "movie stream lacks $field: $stream"
done
frames=$(sed -n 's/^nb_frames=//p' <<<"$stream")
read_frames=$(sed -n 's/^nb_read_frames=//p' <<<"$stream")
[ "$frames" = "$read_frames" ] || fail "header says $frames frames, ffmpeg read $read_frames"
# Each of the 21 pictures seen while recording was painted, and so recorded.
[ "$frames" -ge 21 ] || fail "only $frames frames for 21 pictures painted"

# A decoded frame shows the swarm: many colours, not a black picture.
ffmpeg -v error -i "$movie" -vf "select=eq(n\,$((frames / 2)))" -frames:v 1 -f rawvideo -pix_fmt rgb24 "$home/frame.rgb"
colours=$(od -An -v -tx1 -w3 "$home/frame.rgb" | sort -u | wc -l)
[ "$colours" -ge 10 ] || fail "the middle frame has only $colours colours"

click_exit
echo "1 passed, 0 failed ($frames frames, $colours colours in the middle one)"
