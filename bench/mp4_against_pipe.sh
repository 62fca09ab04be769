#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A 60-second 640 x 480 MP4 at 2000 balls, written by the renderer itself and through the raw pipe
# into the ffmpeg program, each twice in turn in one run: seconds and bytes of each.
# Usage: bench/mp4_against_pipe.sh [build/tumblewisp-render]
set -euo pipefail
renderer=$(realpath "${1:-build/tumblewisp-render}")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
scene=(--seed 1 --seconds 60 --count 2000 --quiet)

# Runs the command in $1 with sh, printing what it took and the size of $2.
timed() {
    local start tenths
    start=$(date +%s%N)
    sh -c "$1"
    tenths=$((($(date +%s%N) - start) / 100000000))
    printf '%-12s %4d.%d s %10d bytes\n' "$3" $((tenths / 10)) $((tenths % 10)) "$(stat -c %s "$2")"
}

for round in 1 2; do
    timed "'$renderer' ${scene[*]} direct.mp4" direct.mp4 renderer
    timed "'$renderer' ${scene[*]} - | ffmpeg -v error -y -f rawvideo -pixel_format rgb24 -video_size 640x480 \
           -framerate 18 -i - -c:v libx264 -pix_fmt yuv420p piped.mp4" piped.mp4 "ffmpeg pipe"
done
