#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole renders at 2000 balls from the command line, on one thread and on two in turn, ROUNDS
# rounds: the best wall-clock and processor seconds of each (the renderer's own, not a pipe
# reader's), for raw frames into a pipe, an AVI movie in a file and an MP4 movie, with the load
# average before and after. Two threads should be at least 1.8x as fast, for at most 1.1x the
# processor time, on an otherwise idle two-core machine. The output "null" sends raw frames
# straight to /dev/null: the renderer's own speed-up, without a pipe reader taking its share of
# the two cores.
# Usage: [OUTPUTS="- null a.avi a.mp4"] bench/render_speed.sh [build/tumblewisp-render] [ROUNDS] [FRAMES]
set -euo pipefail
renderer=$(realpath "${1:-build/tumblewisp-render}")
rounds=${2:-5}
frames=${3:-1440}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
scene=(--seed 1 --frames "$frames" --count 2000 --size 30 --quiet)
TIMEFORMAT='%R %U %S'

# Prints the wall-clock and processor seconds of one render of $1 threads into output $2.
render() {
    if [ "$2" = - ]; then
        ( time "$renderer" "${scene[@]}" --threads "$1" - ) 2>"$folder/times" | cat >/dev/null
    elif [ "$2" = null ]; then
        { time "$renderer" "${scene[@]}" --threads "$1" - >/dev/null; } 2>"$folder/times"
    else
        { time "$renderer" "${scene[@]}" --threads "$1" "$folder/$2"; } 2>"$folder/times"
    fi
    awk 'END { printf "%.3f %.3f\n", $1, $2 + $3 }' "$folder/times"
}

# Keeps in best_1 or best_2 (for $1 threads) the lesser wall-clock ($2) and processor ($3) seconds.
keep_best() {
    local -n best=best_$1
    best=($(awk -v w="$2" -v c="$3" -v bw="${best[0]}" -v bc="${best[1]}" 'BEGIN { print (w < bw ? w : bw), (c < bc ? c : bc) }'))
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %12s %12s %12s %12s %9s %9s\n' output "1 wall s" "1 cpu s" "2 wall s" "2 cpu s" speed-up "cpu 2/1"
for output in ${OUTPUTS:-- null a.avi a.mp4}; do
    best_1=(999 999) best_2=(999 999)
    for ((round = 0; round < rounds; round++)); do
        for threads in 1 2; do
            read -r wall cpu < <(render "$threads" "$output")
            keep_best "$threads" "$wall" "$cpu"
        done
    done
    name=$([ "$output" = - ] && echo pipe || echo "${output#a.}")
    awk -v n="$name" -v w1="${best_1[0]}" -v c1="${best_1[1]}" -v w2="${best_2[0]}" -v c2="${best_2[1]}" \
        'BEGIN { printf "%-8s %12.2f %12.2f %12.2f %12.2f %8.2fx %8.2fx\n", n, w1, c1, w2, c2, w1 / w2, c2 / c1 }'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
