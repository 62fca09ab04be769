#!/usr/bin/env bash
# Lets Debian's XScreenSaver start the saver as it starts any hack, and looks at the screen.
# XScreenSaver launches no hacks for root, so it runs as a user made for the test.
# Usage: xvfb-run -a -s "-ac -screen 0 1280x720x24" xscreensaver_demo_test.sh SAVER SHOT_TOOL
# SAVER_SCREENSHOT names a file to keep the screenshot in. Exit 77 (skipped) where XScreenSaver is not installed or no user can be made.
set -euo pipefail

saver=$1
shot_tool=$2
user=tumblewisp-xss
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v xscreensaver >/dev/null || { echo "xscreensaver is not installed"; exit 77; }
created=""
if ! id "$user" >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin "$user" 2>/dev/null \
        || { echo "cannot create the user $user"; exit 77; }
    created=yes
fi

home=$(mktemp -d)
chown "$user" "$home"
as_user() { runuser -u "$user" -- env HOME="$home" DISPLAY="$DISPLAY" "$@"; }
cleanup() {
    as_user xscreensaver-command -exit >/dev/null 2>&1 || true
    [ -n "${daemon:-}" ] && { kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; }
    [ -n "${SAVER_SCREENSHOT:-}" ] && cp "$home/screen.ppm" "$SAVER_SCREENSHOT" 2>/dev/null
    rm -rf "$home"
    [ -z "$created" ] || userdel "$user" 2>/dev/null || true
}
trap cleanup EXIT

cat > "$home/.xscreensaver" <<SETTINGS
mode: one
selected: 0
lock: False
splash: False
fade: False
unfade: False
programs: $saver -root -count 400 -size 20 -speed 30 \\n
SETTINGS
chown "$user" "$home/.xscreensaver"

as_user xscreensaver -no-splash >"$home/log" 2>&1 &
daemon=$!
sleep 2
as_user xscreensaver-command -activate >/dev/null

# The hack runs in XScreenSaver's window, named in its environment.
pid=""
for _ in $(seq 50); do
    pid=$(pgrep -u "$user" -f "^$saver" | head -n1 || true)
    [ -n "$pid" ] && break
    sleep 0.1
done
[ -n "$pid" ] || { cat "$home/log" >&2; fail "XScreenSaver did not start the saver"; }
tr '\0' '\n' < "/proc/$pid/environ" | grep -q '^XSCREENSAVER_WINDOW=' || fail "no XSCREENSAVER_WINDOW given"

sleep 2
"$shot_tool" shot root "$home/screen.ppm"
# Many colours across the screen: the swarm, not a blank or a test pattern.
header=$(head -n 3 "$home/screen.ppm" | wc -c)
colours=$(tail -c +$((header + 1)) "$home/screen.ppm" | od -An -v -tx1 -w3 | sort -u | wc -l)
[ "$colours" -gt 100 ] || fail "the screen shows $colours colours"

as_user xscreensaver-command -deactivate >/dev/null
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the saver still runs after XScreenSaver stopped it"
echo "1 passed, 0 failed"
