#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Under a Wayland compositor (weston, headless) the window gives the desktop entry's id as its app
# id, its caption as its title, and one size as both its least and its largest.
# Usage: wayland_app_id_test.sh path/to/tumblewisp path/to/desktop-entry
set -euo pipefail

fail() { echo "FAIL: $*"; exit 1; }
source "$(dirname "$0")/../support/waits.sh"
source "$(dirname "$0")/../support/weston.sh"

work=$(mktemp -d)
cleanup() {
    end_processes "${pid:-}" "${compositor:-}"
    rm -rf "$work"
}
trap cleanup EXIT

start_weston "$work"

# A copy of its own, so that the settings beside the real executable stay untouched; the client's
# side of the protocol, as WAYLAND_DEBUG writes it, tells what the window asked of the compositor.
cp "$1" "$work/tumblewisp"
printf '[Settings]\nBallCount=50\n' > "$work/tumblewisp.INI"
log="$work/protocol.txt"
env -u DISPLAY HOME="$work" XDG_CONFIG_HOME="$work/config" WAYLAND_DISPLAY="$display" QT_QPA_PLATFORM=wayland \
    WAYLAND_DEBUG=1 "$work/tumblewisp" 2>"$log" & pid=$!
# The window is on the screen once the compositor has configured it and its first picture is committed.
shown() { grep -qs 'xdg_surface@[0-9]*\.ack_configure' "$log" && grep -qs 'wl_surface@[0-9]*\.attach' "$log"; }
wait_until 60 shown || fail "no window: $(grep -v '^\[' "$log" | head -5)"

request() { sed -n "s/.*xdg_toplevel@[0-9]*\.$1(\(.*\))\$/\1/p" "$log" | tail -1; }
[ "$(request set_app_id)" = "\"$(basename "$2" .desktop)\"" ] || fail "app id $(request set_app_id)"
[ "$(request set_title)" = '"FormBalls"' ] || fail "title $(request set_title)"
[ "$(request set_min_size)" = "812, 517" ] && [ "$(request set_max_size)" = "812, 517" ] \
    || fail "sizes from $(request set_min_size) to $(request set_max_size)"
gone "$pid" && fail "the program ended"
echo "1 passed, 0 failed"
