#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Where the compositor has no layer shell (weston, headless), the command of the README's swayidle
# line says so in one line and shows the swarm moving in every quarter of a fullscreen window,
# until SIGTERM ends it with 0. Without options the saver opens a window of its own there, and a
# compositor gone, or never there, ends it with 1 and one line.
# Usage: weston_fallback_test.sh README SAVER TEST_CLIENT
set -euo pipefail

readme=$1 saver=$2 client=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../support/waits.sh"
source "$(dirname "$0")/../support/weston.sh"

command=$(sed -n "s/^    exec swayidle.* timeout [0-9]* '\([^']*\)'.*/\1/p" "$readme")
[ -n "$command" ] || fail "no swayidle line with a command in $readme"
read -ra words <<<"$command"
[ "${words[0]}" = tumblewisp-saver ] || fail "the swayidle line runs ${words[0]}"

work=$(mktemp -d)
cleanup() {
    end_processes "${pid:-}" "${compositor:-}"
    rm -rf "$work"
}
trap cleanup EXIT

# Pixman draws the outputs, so that weston's screenshooter (--debug) sees what is shown.
start_weston "$work" --use-pixman --debug

env -u DISPLAY HOME="$work" XDG_CONFIG_HOME="$work/config" WAYLAND_DISPLAY="$display" \
    "$saver" "${words[@]:1}" 2> "$work/errors" & pid=$!

# Two screenshots one after the other, each in a folder of its own, as the client's look sees them.
shot() { mkdir -p "$work/$1" && (cd "$work/$1" && WAYLAND_DISPLAY="$display" weston-screenshooter) && echo "$work/$1"/*.png; }
moving() {
    rm -rf "$work/a" "$work/b"
    "$client" look "$(shot a)" "$(shot b)" > "$work/seen" && grep -q ' moving 4 ' "$work/seen"
}
wait_until 60 moving || { cat "$work/seen" "$work/errors" >&2; fail "no swarm moving in a fullscreen window"; }
[ -z "${SAVER_SCREENSHOT_DIR:-}" ] || cp "$work/b"/*.png "$SAVER_SCREENSHOT_DIR/weston-fallback.png"
expected="tumblewisp-saver: this compositor has no layer shell: showing a fullscreen window instead"
[ "$(cat "$work/errors")" = "$expected" ] || fail "it said: $(cat "$work/errors")"

started=$(date +%s%N)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
took=$(( ($(date +%s%N) - started) / 1000000 ))
pid=
[ "$status" -eq 0 ] || fail "ended with $status on SIGTERM"
[ "$took" -le 2000 ] || fail "took $took ms to end on SIGTERM"

# Without options, where a compositor is named, a window of its own on it: no fullscreen, no word.
env -u DISPLAY HOME="$work" XDG_CONFIG_HOME="$work/config" WAYLAND_DISPLAY="$display" WAYLAND_DEBUG=1 \
    "$saver" 2> "$work/protocol" & pid=$!
pictures() { [ "$(grep -c 'wl_surface@[0-9]*\.attach' "$work/protocol")" -ge 3 ]; }
wait_until 30 pictures || fail "no pictures in a window of its own: $(grep -v '^\[' "$work/protocol" | head -3)"
grep -q 'xdg_toplevel@[0-9]*\.set_title("tumblewisp-saver")' "$work/protocol" || fail "no window of its own"
! grep -q 'set_fullscreen' "$work/protocol" || fail "a window of its own asked for the full screen"
! grep -v '^\[' "$work/protocol" | grep -q . || fail "it said: $(grep -v '^\[' "$work/protocol")"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "its window ended with $status on SIGTERM"

# A compositor gone, or never there, ends it with 1 and one line (beside the protocol's, in brackets).
ends_with_one() {  # ends_with_one EXPECTED_LINE PID
    status=0
    wait "$2" || status=$?
    local said
    said=$(grep -v '^\[' "$work/protocol" || true)
    [ "$status" -eq 1 ] && [ "$said" = "$1" ] || fail "status $status, said: $said"
}
env -u DISPLAY HOME="$work" WAYLAND_DISPLAY="$display" WAYLAND_DEBUG=1 "$saver" 2> "$work/protocol" & pid=$!
wait_until 30 pictures || fail "no pictures before the compositor went"
kill "$compositor"
wait_until 10 gone "$compositor" || fail "weston did not end"
compositor=
ends_with_one "tumblewisp-saver: lost the connection to the Wayland compositor" "$pid"
env -u DISPLAY HOME="$work" WAYLAND_DISPLAY="$display" "$saver" 2> "$work/protocol" & pid=$!
ends_with_one "tumblewisp-saver: cannot connect to the Wayland compositor \"$display\"" "$pid"
pid=
echo "1 passed, 0 failed ($(cat "$work/seen"))"
