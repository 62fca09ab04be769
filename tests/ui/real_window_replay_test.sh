#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Records the real window as a person would, moving the ball count, heat and damping sliders and
# pressing Reset on the way, then renders the replay Stop wrote beside the movie with the README's
# commands: the 640 × 480 AVI must hold the movie's frames byte for byte, the 1080p MP4 as many.
# Usage: xvfb-run -a -s "-screen 0 1024x768x24 -noreset" real_window_replay_test.sh tumblewisp tumblewisp-render README.md
set -euo pipefail

source "$(dirname "$0")/real_window_session.sh"
renderer=$(realpath "$2")
readme=$3
start_window "$1" '[Settings]\nBallCount=300\nSizeRange=12\nSpeedRange=20\nHeat=50\nDamping=50\nGravConst=5\n'

# A click on a slider's groove right of its handle moves it a page up.
move_slider() { click_at 795 "$1"; wait_for_paints "$window" 3 || fail "the window stopped painting"; }
ball_count=50 heat=240 damping=305

click_at 324 500
wait_for_paints "$window" 5 || fail "the window stopped painting while recording"
move_slider $ball_count
move_slider $heat
move_slider $damping
click_at 196 500  # Reset
wait_for_paints "$window" 5 || fail "the window stopped painting after Reset"
move_slider $heat
move_slider $damping
click_at 324 500
wait_until 30 test -s "$home/tmp.avi" || fail "Stop wrote no movie"
test -s "$home/tmp.replay" || fail "Stop wrote no replay beside the movie"
click_exit

# The README's commands, as written, run from a folder of their own.
mapfile -t commands < <(grep -oE 'build/tumblewisp-render --replay [^#]*[^ #]' "$readme")
[ "${#commands[@]}" -ge 2 ] || fail "the README shows no --replay commands"
mkdir "$home/out"
for command in "${commands[@]}"; do
    command=${command//build\/tumblewisp-render/$renderer}
    command=${command//build\/tmp.replay/$home/tmp.replay}
    (cd "$home/out" && eval "$command --quiet") || fail "failed: $command"
done

# Frame data, packet by packet, of the movie Stop wrote and of the replay's AVI.
frame_data() { ffmpeg -v error -i "$1" -map 0:v -c copy -f framemd5 - | grep -v '^#'; }
avi=$(ls "$home"/out/*.avi) mp4=$(ls "$home"/out/*.mp4)
recorded=$(frame_data "$home/tmp.avi")
[ "$(frame_data "$avi")" = "$recorded" ] || fail "the replay's AVI frames differ from tmp.avi's"
frames=$(wc -l <<<"$recorded")
[ "$frames" -ge 30 ] || fail "only $frames frames recorded"

stream=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames \
    -of default=nw=1 "$mp4")
for field in width=1920 height=1080 "nb_read_frames=$frames"; do
    grep -qx "$field" <<<"$stream" || fail "the MP4 lacks $field: $stream"
done
echo "1 passed, 0 failed ($frames frames, $(stat -c %s "$home/tmp.replay") bytes of replay beside $(stat -c %s "$home/tmp.avi") of movie)"
