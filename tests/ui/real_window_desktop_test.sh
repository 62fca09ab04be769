#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window as a desktop sees it, under a window manager that frames normal windows: a title bar,
# a normal type, no owner, its icon, the desktop entry's class, a fixed size. Then, covered by
# another window, a second start brings it to the top and ends at once with its line; junk, a huge
# message and a connection that never ends, sent on its channel, change none of that. Minimised,
# it comes back.
# Usage: xvfb-run -a -s "-screen 0 1024x768x24 -noreset" real_window_desktop_test.sh path/to/tumblewisp path/to/desktop-entry
set -euo pipefail

source "$(dirname "$0")/real_window_session.sh"
entry=$2
start_window "$1" '[Settings]\nBallCount=50\n'

properties=$(xprop -id "$window")
property() { sed -n "s/^$1([A-Z_]*) = //p" <<<"$properties"; }
frame=$(frame_of "$window")
[ "$frame" != "$window" ] || fail "the window manager did not frame the window"
height() { xwininfo -id "$1" | sed -n 's/^ *Height: //p'; }
[ "$(height "$frame")" -gt "$(height "$window")" ] || fail "no title bar above the window"
type=$(property _NET_WM_WINDOW_TYPE)
[ -z "$type" ] || [ "$type" = _NET_WM_WINDOW_TYPE_NORMAL ] || fail "window type $type"
grep -q '^WM_TRANSIENT_FOR' <<<"$properties" && fail "the window belongs to another: $(property WM_TRANSIENT_FOR)"
# xprop shows only the start of a long property unless told how much.
icons=$(xprop -id "$window" -len 4000000 _NET_WM_ICON)
for size in 48 256; do
    grep -q "Icon ($size x $size)" <<<"$icons" || fail "no $size x $size icon"
done
class=$(property WM_CLASS | sed -n 's/^".*", "\(.*\)"$/\1/p')
[ "$class" = "$(sed -n 's/^StartupWMClass=//p' "$entry")" ] && [ "$class" = "$(basename "$entry" .desktop)" ] \
    || fail "class $class does not name the desktop entry $entry"
grep -q 'program specified minimum size: 812 by 517' <<<"$properties" \
    && grep -q 'program specified maximum size: 812 by 517' <<<"$properties" || fail "not of fixed size: $properties"

# A second start, as the first was started: it ends at once with its line, and the first comes forward.
second_start() {
    env "${program_env[@]}" "$home/tumblewisp" 2>"$home/second.txt" & second=$!
    wait_until 10 gone "$second" || fail "the second start did not end ($1)"
    wait "$second" || fail "the second start ended with $? ($1)"
    [ "$(cat "$home/second.txt")" = "Tumblewisp is already running." ] || fail "second start said: $(cat "$home/second.txt")"
    wait_until 10 above "$frame" "$cover" || fail "the window did not come forward ($1)"
    wait_for_paints "$window" 2 || fail "the window stopped painting ($1)"
}

cover_window
second_start "first request"

# Clients on the channel: each sends its bytes, ends its side and waits until the program closes it.
channel="$home/run/Tumblewisp.socket"
send_to_channel() {
    perl -MIO::Socket::UNIX -e '
        $SIG{PIPE} = "IGNORE";
        my $c = IO::Socket::UNIX->new(Peer => $ARGV[0]) or exit 1;
        syswrite $c, $ARGV[1] x $ARGV[2];
        shutdown $c, 1;
        1 while sysread $c, my $byte, 1;' "$channel" "$1" "${2:-1}"
}
cover_window
perl -MIO::Socket::UNIX -e 'my $c = IO::Socket::UNIX->new(Peer => $ARGV[0]) or exit 1; 1 while sysread $c, my $byte, 1' \
    "$channel" & silent=$!
send_to_channel $'junk\x01\xff\n' || fail "junk was refused"
send_to_channel "raise" 4000000 || fail "a huge message was refused"
send_to_channel $'raise\nraise\n' || fail "the request twice was refused"
above "$cover" "$frame" || fail "junk brought the window forward"
gone "$pid" && fail "the program ended"
second_start "after junk, a huge message and a silent connection"
wait_until 10 gone "$silent" || fail "the silent connection was kept open"

# Minimised, it comes back.
iconic() { ! find_window '^FormBalls$'; }
xdotool windowminimize "$window"
wait_until 10 iconic || fail "the window was not minimised"
second_start "minimised"
echo "1 passed, 0 failed"
