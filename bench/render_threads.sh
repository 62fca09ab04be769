#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The renderer's second thread at 2000 balls: whole AVI renders of 360 frames on one and on two
# threads beside the stages of a frame (a tick on one thread, the paint, the capture and the write),
# all from one run of the benchmark, the best of REPETITIONS each. The two-core limit is half the
# stages' sum for each frame: what two threads would take if nothing were lost in sharing.
# Usage: bench/render_threads.sh [build/bench/tumblewisp-render-bench] [REPETITIONS]
set -euo pipefail
bench=${1:-build/bench/tumblewisp-render-bench}
repetitions=${2:-5}
"$bench" --benchmark_filter='BM_RenderAviLong/2000/|BM_RenderTickOneThread|BM_RenderPaint/2000|BM_RenderCapture|BM_RenderWrite' \
    --benchmark_repetitions="$repetitions" 2> /dev/null | awk -v frames=360 '
    # The console lines: name, real time, its unit, CPU time, unit, iterations, counters.
    $1 ~ /^BM_/ && $1 !~ /_(mean|median|stddev|cv)$/ {
        time = $2 * ($3 == "ms" ? 1000 : 1)
        if (!($1 in best) || time < best[$1]) best[$1] = time
    }
    END {
        tick = best["BM_RenderTickOneThread/2000"]; paint = best["BM_RenderPaint/2000"]
        capture = best["BM_RenderCapture"]; write = best["BM_RenderWrite"]
        one = best["BM_RenderAviLong/2000/1/real_time"]; two = best["BM_RenderAviLong/2000/2/real_time"]
        limit = frames * (tick + paint + capture + write) / 2
        printf "a frame: tick %.0f + paint %.0f + capture %.0f + write %.0f us\n", tick, paint, capture, write
        printf "%d frames: one thread %.0f ms, two threads %.0f ms, two-core limit %.0f ms\n", frames, one / 1000, two / 1000, limit / 1000
        printf "two threads are %.2fx as fast as one, at %.0f%% of the limit\n", one / two, 100 * limit / two
    }'
