#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# An installed copy run by a new non-root user from a folder that user cannot write, as a person
# would: the first start shows the first settings installed in share/tumblewisp; a slider moved,
# Exit, the setting kept in ~/.config/tumblewisp and read at the next start; Record/Stop leaves the
# movie in the videos folder. Nothing is written beside the executable or over the first settings.
# Usage: xvfb-run -a -s "-screen 0 1024x768x24 -noreset" installed_user_test.sh path/to/build
set -euo pipefail

fail() { echo "FAIL: $*"; exit 1; }
source "$(dirname "$0")/../support/waits.sh"
source "$(dirname "$0")/../support/sanitizers.sh"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: only root can create the test's user"; exit 77; }

work=$(mktemp -d)
chmod 755 "$work"
user="twtest$$"
useradd --no-create-home --home-dir "$work/home" --shell /usr/sbin/nologin "$user"
cleanup() {
    if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; wait_until 10 gone "$pid" || true; fi
    userdel "$user" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

prefix="$work/prefix"
cmake --install "$1" --prefix "$prefix" > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
first_settings="$prefix/share/tumblewisp/tumblewisp.INI"
shipped=$(cat "$first_settings")

home="$work/home"
mkdir -p "$home/.config" "$home/Videos" "$home/runtime"
echo 'XDG_VIDEOS_DIR="$HOME/Videos"' > "$home/.config/user-dirs.dirs"
cp "$XAUTHORITY" "$home/.Xauthority"
chown -R "$user:" "$home"
chmod 700 "$home" "$home/runtime"
sanitizers_for_user "$work"

start_as_user() {
    setpriv --reuid="$user" --regid="$user" --init-groups \
        env -i HOME="$home" DISPLAY="$DISPLAY" XAUTHORITY="$home/.Xauthority" XDG_RUNTIME_DIR="$home/runtime" \
        PATH=/usr/bin:/bin "${user_sanitizer_env[@]}" \
        "$prefix/bin/tumblewisp" & pid=$!
    wait_until 60 find_window || fail "no window named FormBalls"
    # Painting: the window is mapped and takes input.
    wait_for_paints "$window" 1 || fail "the window shows nothing"
}
find_window() { window=$(xdotool search --onlyvisible --name '^FormBalls$' 2>/dev/null | head -1) && [ -n "$window" ]; }

click_exit() {
    xdotool mousemove 161 698 click 1
    wait_until 30 gone "$pid" || fail "Exit did not end the program"
    wait "$pid" || fail "exit code $?"
}

gravity() { tr -d '\r' < "$settings" | sed -n 's/^GravConst=//p'; }
# The settings but the gravity constant, one key a line.
all_but_gravity() { tr -d '\r' | grep -v '^GravConst='; }

settings="$home/.config/tumblewisp/tumblewisp.INI"
start_as_user
# The gravity slider's track: a click pages by 10, then Right adds 1.
xdotool mousemove 846 556 click 1
xdotool key Right
click_exit
[ -f "$settings" ] || fail "Exit wrote no $settings"
[ "$(stat -c %U "$settings")" = "$user" ] || fail "$settings is not the user's"
moved=$(gravity)
shipped_gravity=$(tr -d '\r' <<<"$shipped" | sed -n 's/^GravConst=//p')
[ -n "$moved" ] && [ "$moved" != "$shipped_gravity" ] || fail "the moved slider was not kept: GravConst=$moved"
[ "$(all_but_gravity < "$settings")" = "$(all_but_gravity <<<"$shipped")" ] \
    || fail "the first start did not show the first settings: $(cat "$settings")"

# The next start reads the user's file, else Exit would write the shipped value back.
start_as_user
xdotool mousemove 417 686 click 1
wait_for_paints "$window" 11 || fail "the window stopped painting while recording"
xdotool mousemove 417 686 click 1
movie="$home/Videos/tmp.avi"
wait_until 30 test -s "$movie" || fail "Stop wrote no $movie"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$movie")
[ "$frames" -ge 10 ] || fail "the movie has only $frames frames"
click_exit
[ "$(gravity)" = "$moved" ] || fail "the kept setting did not come back: GravConst=$(gravity), was $moved"

[ -e "$prefix/bin/tmp.avi" ] && fail "a movie was written beside the executable"
[ -e "$prefix/bin/tumblewisp.INI" ] && fail "settings were written beside the executable"
[ "$(cat "$first_settings")" = "$shipped" ] || fail "the first settings changed"
echo "1 passed, 0 failed (GravConst $shipped_gravity -> $moved, $frames frames)"
