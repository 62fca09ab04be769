#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The saver on Wayland as a sway user runs it, with the lines read from the README, under a headless
# sway that a user made for the test runs (sway refuses root). A magenta window of the test's own
# floats on the output, and screenshots tell what shows.
#   background: the README's background line in the config draws the swarm moving in every
#               quarter, under the window, and nothing while a fullscreen window hides it; a second output gets its own, kept through its
#               disabling and enabling; SIGTERM ends it. --output limits the saver to one output
#               and refuses a name no output has.
#   overlay:    the command of the README's swayidle line draws over everything, the window
#               included; a slight drift of the pointer leaves it, a move of the pointer ends it,
#               and so do a key and SIGTERM.
#   idle:       the README's two lines, the idle time shortened to 3 s: the background under the
#               window, then the swarm over everything once the user is idle, hidden by the
#               pointer's move for as long as the user is busy, shown again when they are idle
#               again, by the same process.
#   scale:      on a HiDPI output (scale 2) the README's background command hands over pictures
#               of the output's own pixels, which the compositor shows as they are, unscaled.
# Usage: sway_test.sh CASE README SAVER TEST_CLIENT SETTINGS
# Exit 77 (skipped) where sway is not installed or no user can be made.
set -euo pipefail

case=$1 readme=$2 saver=$3 client=$4 settings=$5
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../support/waits.sh"
source "$(dirname "$0")/../support/sanitizers.sh"
source "$(dirname "$0")/../support/test_user.sh"

command -v sway >/dev/null && command -v grim >/dev/null || { echo "SKIP: sway or grim is not installed"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "SKIP: only root can create the test's user"; exit 77; }

# The README's lines for the sway config, and the command its swayidle line runs.
readme_line() {
    local line
    line=$(grep -E "^    exec $1" "$readme") || fail "no line \"exec $1\" in $readme"
    [ "$(wc -l <<<"$line")" -eq 1 ] || fail "more than one line \"exec $1\" in $readme"
    sed 's/^    //' <<<"$line"
}
background_line=$(readme_line 'tumblewisp-saver --background')
idle_line=$(readme_line 'tumblewisp-saver --idle')
overlay_command=$(readme_line swayidle | sed -n "s/.* timeout [0-9]* '\([^']*\)'.*/\1/p")
[ -n "$overlay_command" ] || fail "no command in the README's swayidle line"

work=$(mktemp -d)
chmod 755 "$work"
user="twsway$$"
cleanup() {
    for started in ${pointer:-} ${window:-} ${saver_pid:-} ${compositor:-}; do kill "$started" 2>/dev/null || true; done
    remove_test_user
    rm -rf "$work"
}
trap cleanup EXIT
make_test_user "$user" "$work/home"

install_saver_for_test_user "$work" "$saver" "$settings"
install -m 755 "$client" "$bin/wayland-test-client"
install -d -o "$user" "$home/shots"
sanitizers_for_user "$work"

output='output HEADLESS-1 resolution 1280x720'
lines=()
case $case in
    background) lines=("$background_line") ;;
    idle) lines=("$background_line" "$(sed -E 's/--idle [0-9]+/--idle 3/' <<<"$idle_line")") ;;
    scale) output='output HEADLESS-1 resolution 2560x1440 scale 2' ;;
esac
printf '%s\n' "$output" 'xwayland disable' 'for_window [app_id="tumblewisp-test-window"] floating enable, move position 40 40' \
    "${lines[@]}" > "$work/config"
chmod 644 "$work/config"

as_user=(setpriv --reuid="$user" --regid="$user" --init-groups
         env -i HOME="$home" XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$home/.config" PATH="$bin:/usr/bin:/bin"
         "${user_sanitizer_env[@]}")
"${as_user[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$work/config" > "$work/sway.log" 2>&1 & compositor=$!
socket() { ls "$runtime" 2>/dev/null | grep -E '^wayland-[0-9]+$' | head -n1; }
ipc() { ls "$runtime" 2>/dev/null | grep -E '^sway-ipc\..*\.sock$' | head -n1; }
sway_ready() { [ -n "$(socket)" ] && [ -n "$(ipc)" ]; }
wait_until 30 sway_ready || fail "sway did not start: $(cat "$work/sway.log")"
as_user+=(WAYLAND_DISPLAY="$(socket)" SWAYSOCK="$runtime/$(ipc)")

"${as_user[@]}" wayland-test-client window > "$work/window.out" & window=$!
wait_until 30 grep -q ready "$work/window.out" || fail "the test's window did not show"
coproc POINTER { "${as_user[@]}" wayland-test-client pointer; }
pointer=$POINTER_PID
read -r -t 30 answer <&"${POINTER[0]}" && [ "$answer" = ready ] || fail "no pointer"
# Moves the pointer by $1, $2 and waits until the compositor has taken it.
move() { echo "move $1 $2" >&"${POINTER[1]}"; read -r -t 30 answer <&"${POINTER[0]}"; }

# What two screenshots of output $1 taken one after the other show, as the test client's look
# prints it: "size WxH moving QUARTERS magenta PIXELS".
look() {
    "${as_user[@]}" grim -o "$1" "$home/shots/a.png" && "${as_user[@]}" grim -o "$1" "$home/shots/b.png" \
        && "$client" look "$home/shots/a.png" "$home/shots/b.png" > "$work/seen"
}
seen() { awk -v key="$1" '{ for (i = 1; i < NF; i++) if ($i == key) print $(i + 1) }' "$work/seen"; }
window_area=$((320 * 240))
# The swarm moves in every quarter of output $1 and the window shows whole above it, or hardly any
# of it (a square may be magenta too) under the swarm.
under_window() { look "$1" && [ "$(seen moving)" -eq 4 ] && [ "$(seen magenta)" -ge $((window_area * 95 / 100)) ]; }
over_window() { look "$1" && [ "$(seen moving)" -eq 4 ] && [ "$(seen magenta)" -le $((window_area * 5 / 100)) ]; }
moving_on() { look "$1" && [ "$(seen moving)" -eq 4 ]; }
desktop_only() { look "$1" && [ "$(seen moving)" -eq 0 ] && [ "$(seen magenta)" -ge $((window_area * 95 / 100)) ]; }
# The saver sway started with arguments $1.
saver_running() { saver_pid=$(pgrep -u "$user" -f "^tumblewisp-saver $1" | head -n1) && [ -n "$saver_pid" ]; }
# utime + stime of process $1's threads, in clock ticks.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
keep_shot() { cp "$home/shots/b.png" "${SAVER_SCREENSHOT_DIR:-$work}/sway-$case-$1.png" 2>/dev/null || true; }

# Sends SIGTERM to the saver, which must end with 0 within two seconds.
stop_saver() {
    local started=$(date +%s%N) status=0
    kill -TERM "$saver_pid"
    wait_until 10 gone "$saver_pid" || fail "the saver did not end on SIGTERM"
    local took=$(( ($(date +%s%N) - started) / 1000000 ))
    [ "$took" -le 2000 ] || fail "the saver took $took ms to end on SIGTERM"
    if [ -n "${1:-}" ]; then wait "$1" || status=$?; [ "$status" -eq 0 ] || fail "ended with $status on SIGTERM"; fi
    saver_pid=
}

# Starts the overlay as swayidle would, with its errors kept; its process is $overlay.
start_overlay() {
    read -ra words <<<"$overlay_command"
    "${as_user[@]}" "${words[@]}" 2> "$work/overlay.err" & overlay=$!
    wait_until 30 over_window HEADLESS-1 || { cat "$work/seen" "$work/overlay.err" >&2; fail "the overlay does not cover the window"; }
    saver_pid=$overlay
}
ended_by() {
    wait_until 10 gone "$overlay" || fail "the overlay still runs after $1"
    local status=0
    wait "$overlay" || status=$?
    [ "$status" -eq 0 ] || fail "the overlay ended with $status after $1: $(cat "$work/overlay.err")"
    saver_pid=
}

case $case in
background)
    wait_until 60 under_window HEADLESS-1 || { cat "$work/seen" >&2; fail "no swarm under the window"; }
    keep_shot first-output
    saver_running --background || fail "the saver is not running"
    # Hidden by a fullscreen window, the background draws nothing: over five looks at the screen
    # it takes next to no processor time (a frame at 2000 balls takes a few milliseconds).
    "${as_user[@]}" swaymsg '[app_id="tumblewisp-test-window"] fullscreen enable' >/dev/null
    wait_until 30 eval 'look HEADLESS-1 && [ "$(seen moving)" -eq 0 ]' || fail "the window did not cover the output"
    ticks_before=$(cpu_ticks "$saver_pid")
    for _ in 1 2 3 4 5; do look HEADLESS-1; [ "$(seen moving)" -eq 0 ] || fail "the background shows through the fullscreen window"; done
    hidden_ticks=$(( $(cpu_ticks "$saver_pid") - ticks_before ))
    [ "$hidden_ticks" -le 2 ] || fail "the hidden background took $hidden_ticks clock ticks"
    "${as_user[@]}" swaymsg '[app_id="tumblewisp-test-window"] fullscreen disable' >/dev/null
    wait_until 30 under_window HEADLESS-1 || fail "the background did not draw again once uncovered"
    "${as_user[@]}" swaymsg create_output >/dev/null
    wait_until 60 moving_on HEADLESS-2 || { cat "$work/seen" >&2; fail "no swarm on the new output"; }
    keep_shot second-output
    "${as_user[@]}" swaymsg output HEADLESS-2 disable >/dev/null
    wait_until 30 under_window HEADLESS-1 || fail "the first output lost its swarm with the second"
    "${as_user[@]}" swaymsg output HEADLESS-2 enable >/dev/null
    wait_until 60 moving_on HEADLESS-2 || { cat "$work/seen" >&2; fail "no swarm on the output enabled again"; }
    saver_running --background || fail "the saver ended"
    stop_saver

    status=0
    "${as_user[@]}" tumblewisp-saver --background --output NOPE 2> "$work/errors" || status=$?
    [ "$status" -eq 1 ] && [ "$(cat "$work/errors")" = 'tumblewisp-saver: there is no output "NOPE"' ] \
        || fail "an unknown output: status $status, $(cat "$work/errors")"
    "${as_user[@]}" tumblewisp-saver --overlay --output HEADLESS-2 & saver_pid=$!
    wait_until 60 moving_on HEADLESS-2 || fail "no swarm on the output named"
    desktop_only HEADLESS-1 || { cat "$work/seen" >&2; fail "the swarm shows on an output not named"; }
    stop_saver "$saver_pid"
    ;;
overlay)
    start_overlay
    keep_shot covering
    move 3 2
    # Two more pictures shown, and the drift has not ended it.
    wait_until 30 over_window HEADLESS-1 && wait_until 30 over_window HEADLESS-1 || fail "the overlay went on a drift"
    gone "$overlay" && fail "a slight drift of the pointer ended the overlay"
    move 60 0
    ended_by "a move of the pointer"
    wait_until 30 desktop_only HEADLESS-1 || fail "the overlay's picture stays after it ended"

    start_overlay
    # A key reaches the overlay as the compositor's notice of the user's return, which comes once
    # the user was quiet for a moment: keys until it ends.
    key_ends() { "${as_user[@]}" wtype -k space; wait_until 1 gone "$overlay"; }
    wait_until 10 key_ends || fail "keys do not end the overlay"
    ended_by "a key"

    start_overlay
    stop_saver "$overlay"
    ;;
idle)
    wait_until 30 over_window HEADLESS-1 || { cat "$work/seen" >&2; fail "no swarm over everything when idle"; }
    keep_shot idle
    saver_running --idle || fail "sway did not start the idle saver"
    first=$saver_pid
    move 60 0
    # The pointer kept busy, so that the user is not idle again while the test looks.
    busy_desktop() { move 1 0 && under_window HEADLESS-1; }
    wait_until 10 busy_desktop || { cat "$work/seen" >&2; fail "no background under the window after the pointer moved"; }
    keep_shot back
    wait_until 30 over_window HEADLESS-1 || fail "no swarm the second time the user is idle"
    saver_running --idle && [ "$saver_pid" = "$first" ] || fail "the idle saver ended"
    stop_saver
    ;;
scale)
    read -ra words <<<"${background_line#exec }"
    "${as_user[@]}" WAYLAND_DEBUG=1 "${words[@]}" 2> "$work/protocol.txt" & saver_pid=$!
    wait_until 60 moving_on HEADLESS-1 || { cat "$work/seen" >&2; fail "no swarm on the HiDPI output"; }
    [ "$(seen size)" = 2560x1440 ] || fail "the HiDPI output's screenshot is $(seen size)"
    keep_shot hidpi
    grep -q 'wl_surface@[0-9]*\.set_buffer_scale(2)' "$work/protocol.txt" || fail "the surface's scale is not the output's"
    grep -q 'create_buffer(new id wl_buffer@[0-9]*, 0, 2560, 1440,' "$work/protocol.txt" \
        || fail "no picture of the output's own pixels: $(grep -m1 create_buffer "$work/protocol.txt")"
    stop_saver "$saver_pid"
    ;;
*) fail "no case $case" ;;
esac
echo "1 passed, 0 failed ($case: $(cat "$work/seen"))"
