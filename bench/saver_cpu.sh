#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each saver given, at 2000 balls in the benchmarks' lively settings, beside the standard hacks
# attraction, fluidballs and fireworkx, drawing on the root window of a private Xvfb screen of
# 1280 x 720 and of 3840 x 2160: the CPU each takes, in percent of one core over SECONDS after a
# second to start, and for a tumblewisp-saver its milliseconds per 55 ms frame, to set beside
# BM_SaverTickAndPaintATickApart; beside each, what the X server (Xvfb) spent drawing for it over
# the same time. The server keeps running between programs (-noreset), so each finds it.
# Usage: bench/saver_cpu.sh SECONDS build/tumblewisp-saver [another tumblewisp-saver...]
set -euo pipefail
hacks=/usr/libexec/xscreensaver

if [ "${1:-}" = --on-this-display ]; then
    shift
    seconds=$1
    shift
    ticks=$(getconf CLK_TCK)
    # utime + stime of every thread, in clock ticks: fields 14 and 15 after the command's name.
    cpu() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
    percent() { awk -v u="$1" -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * u / t / s }'; }
    # xvfb-run starts the server and this script side by side.
    server=$(pgrep -P "$PPID" -x Xvfb)
    for program in "$@" "$hacks/attraction" "$hacks/fluidballs" "$hacks/fireworkx"; do
        case $program in
        *tumblewisp-saver) command=("$program" --root --seed 1 --count 2000 --speed 10 --size 30 --heat 50 --damping 50 --gravity 5) ;;
        *) command=("$program" -root) ;;
        esac
        "${command[@]}" > /dev/null 2>&1 &
        pid=$!
        sleep 1
        start=$(cpu "$pid")
        server_start=$(cpu "$server")
        sleep "$seconds"
        server_used=$(($(cpu "$server") - server_start))
        if ! used=$(($(cpu "$pid" 2> /dev/null) - start)); then
            wait "$pid" || true
            printf '  %-40s ended before the time was up\n' "$program"
            continue
        fi
        kill "$pid"
        wait "$pid" || true
        used_percent=$(percent "$used")
        server_percent=$(percent "$server_used")
        case $program in
        *tumblewisp-saver) per_frame=$(awk -v p="$used_percent" 'BEGIN { printf "%.2f ms a frame", p * 55 / 100 }') ;;
        *) per_frame= ;;
        esac
        printf '  %-40s %5s %% of a core  %-16s  Xvfb %5s %%\n' "$program" "$used_percent" "$per_frame" "$server_percent"
    done
    exit 0
fi

seconds=${1:?usage: bench/saver_cpu.sh SECONDS SAVER...}
shift
savers=()
for saver in "$@"; do savers+=("$(realpath "$saver")"); done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
for size in 1280x720 3840x2160; do
    echo "$size"
    HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home \
        xvfb-run -a -s "-screen 0 ${size}x24 -noreset" "$(realpath "$0")" --on-this-display "$seconds" "${savers[@]}"
done
