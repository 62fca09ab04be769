#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The saver at 2000 balls in the benchmarks' lively settings, in turn on X11 (the root window of a
# private Xvfb screen) and on Wayland (a background on a headless sway's output) of the same size,
# ROUNDS rounds of SECONDS each after a second to start: the CPU the saver takes, in percent of one
# core, and beside it what the server (Xvfb or sway) spent over the same time; the best round of
# each. Sway refuses root: it runs as a user made for the run, which the script removes again.
# Usage: bench/saver_wayland_cpu.sh [build/tumblewisp-saver] [SECONDS] [ROUNDS] [WxH]
set -euo pipefail
saver=$(realpath "${1:-build/tumblewisp-saver}")
seconds=${2:-10}
rounds=${3:-3}
size=${4:-1280x720}
scene=(--seed 1 --count 2000 --speed 10 --size 30 --heat 50 --damping 50 --gravity 5)

work=$(mktemp -d)
chmod 755 "$work"
user="twbench$$"
cleanup() {
    kill ${sway:-} ${xvfb:-} 2>/dev/null || true
    pkill -KILL -u "$user" 2>/dev/null || true
    userdel "$user" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
useradd --system --no-create-home --home-dir "$work/home" --shell /usr/sbin/nologin "$user"
install -m 755 "$saver" "$work/tumblewisp-saver"
mkdir -p "$work/home/runtime"
chown -R "$user:" "$work/home"
chmod 700 "$work/home/runtime"
printf 'output HEADLESS-1 resolution %s\nxwayland disable\n' "$size" > "$work/config"
chmod 644 "$work/config"

ticks=$(getconf CLK_TCK)
# utime + stime of every thread, in clock ticks: fields 14 and 15 after the command's name.
cpu() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
percent() { awk -v u="$1" -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * u / t / s }'; }
# Waits up to ten seconds for test "$1" "$2" to hold ([ -S SOCKET ], [ -s FILE ]).
until_there() { for _ in $(seq 100); do [ "$1" "$2" ] && return; sleep 0.1; done; echo "no $2" >&2; exit 1; }

as_user=(setpriv --reuid="$user" --regid="$user" --init-groups env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/home/runtime")
"${as_user[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$work/config" \
    > "$work/sway.log" 2>&1 & sway=$!
until_there -S "$work/home/runtime/wayland-1"
# A display number the server picks and writes, free beside any other run.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3> "$work/display" > /dev/null 2>&1 & xvfb=$!
until_there -s "$work/display"
display=":$(cat "$work/display")"

# Runs the saver on server $1 for the time, and prints its CPU and the server's, in percent.
measure() {
    local server
    if [ "$1" = x11 ]; then
        DISPLAY=$display HOME=$work "$work/tumblewisp-saver" --root "${scene[@]}" > /dev/null 2>&1 & pid=$!
        server=$xvfb
    else
        "${as_user[@]}" WAYLAND_DISPLAY=wayland-1 "$work/tumblewisp-saver" --background "${scene[@]}" > /dev/null 2>&1 & pid=$!
        server=$sway
    fi
    sleep 1
    local start server_start
    start=$(cpu "$pid")
    server_start=$(cpu "$server")
    sleep "$seconds"
    local used=$(($(cpu "$pid") - start)) server_used=$(($(cpu "$server") - server_start))
    kill "$pid"
    wait "$pid" || true
    echo "$(percent "$used") $(percent "$server_used")"
}

echo "$size, $rounds rounds of $seconds s; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A best_saver=([x11]=999 [wayland]=999) best_server=([x11]=999 [wayland]=999)
for ((round = 0; round < rounds; round++)); do
    for server in x11 wayland; do
        read -r saver_cpu server_cpu < <(measure "$server")
        printf '  round %d %-8s saver %5s %%  server %5s %%\n' "$round" "$server" "$saver_cpu" "$server_cpu"
        best_saver[$server]=$(awk -v a="$saver_cpu" -v b="${best_saver[$server]}" 'BEGIN { print (a < b ? a : b) }')
        best_server[$server]=$(awk -v a="$server_cpu" -v b="${best_server[$server]}" 'BEGIN { print (a < b ? a : b) }')
    done
done
for server in x11 wayland; do
    printf 'best %-8s saver %5s %% of a core  server %5s %%\n' "$server" "${best_saver[$server]}" "${best_server[$server]}"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
