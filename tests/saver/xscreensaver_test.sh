#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The saver in Debian's XScreenSaver, set up as the README says, with the programs line read from
# the README itself. XScreenSaver runs no hacks for root, so everything runs as a user made for
# the test; the saver is installed as a package puts it, with the first settings.
#   daemon:  XScreenSaver activated starts the hack full screen, the screen shows the swarm, and
#            deactivating ends the hack.
#   preview: the hack started as xscreensaver-settings starts its preview (the programs line's
#            command, then --window-id and XSCREENSAVER_WINDOW naming a bare window) draws into
#            that window.
# Usage: xvfb-run -a -s "-screen 0 1280x720x24 -noreset" xscreensaver_test.sh daemon|preview README SAVER SETTINGS SHOT_TOOL
# SAVER_SCREENSHOT names a file to keep the last screenshot in (a binary PPM). Exit 77 (skipped)
# where XScreenSaver is not installed or no user can be made.
set -euo pipefail

mode=$1 readme=$2 saver=$3 settings=$4 shot_tool=$5
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../support/waits.sh"
source "$(dirname "$0")/../support/sanitizers.sh"
source "$(dirname "$0")/../support/test_user.sh"

command -v xscreensaver >/dev/null || { echo "SKIP: xscreensaver is not installed"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "SKIP: only root can create the test's user"; exit 77; }

# The README's programs line, and the command in it.
line=$(grep -E '^[[:space:]]+"Tumblewisp"[[:space:]]' "$readme") || fail "no Tumblewisp programs line in $readme"
[ "$(wc -l <<<"$line")" -eq 1 ] || fail "more than one Tumblewisp programs line in $readme"
command=$(sed -E 's/^[[:space:]]*"Tumblewisp"[[:space:]]+//; s/[[:space:]]*\\n\\$//' <<<"$line")
[ -n "$command" ] || fail "no command in the programs line: $line"

work=$(mktemp -d)
chmod 755 "$work"
user="twxss$$"
# Ends what the test started, then removes its user (once none of the user's processes is left,
# the last of them ended by force) and its folder.
cleanup() {
    for started in ${hack:-} ${daemon:-} ${holder:-}; do kill "$started" 2>/dev/null || true; done
    [ -z "${SAVER_SCREENSHOT:-}" ] || cp "$work/screen.ppm" "$SAVER_SCREENSHOT" 2>/dev/null || true
    remove_test_user
    rm -rf "$work"
}
trap cleanup EXIT
make_test_user "$user" "$work/home"

install_saver_for_test_user "$work" "$saver" "$settings"
install -m 600 -o "$user" "$XAUTHORITY" "$home/.Xauthority"
sanitizers_for_user "$work"

# Runs the rest of the line as the user, with the installed saver on its PATH; a command, not a
# function, so that a program started in the background is the process $! names.
as_user=(setpriv --reuid="$user" --regid="$user" --init-groups
         env -i HOME="$home" DISPLAY="$DISPLAY" XAUTHORITY="$home/.Xauthority" XDG_RUNTIME_DIR="$runtime"
         XDG_CONFIG_HOME="$home/.config" PATH="$bin:/usr/bin:/bin"
         "${user_sanitizer_env[@]}")
shot() { "$shot_tool" shot "$1" "$work/screen.ppm"; }

if [ "$mode" = preview ]; then
    # A bare window of the preview's size in XScreenSaver 6.06's settings window.
    "$shot_tool" 725 407 > "$work/window" & holder=$!
    wait_until 20 test -s "$work/window" || fail "no window to preview in"
    id=$(cat "$work/window")
    read -ra words <<<"$command"
    "${as_user[@]}" XSCREENSAVER_WINDOW="$id" "${words[@]}" --window-id "$id" 2> "$work/errors" & hack=$!
    wait_until 30 "$shot_tool" swarm "$id" > "$work/seen" || { shot "$id"; cat "$work/seen" "$work/errors" >&2; fail "the preview shows no swarm"; }
    shot "$id"
    kill "$hack"
    wait "$hack" || fail "the preview ended with status $? when stopped: $(cat "$work/errors")"
    hack=
    echo "1 passed, 0 failed (preview $(tail -n1 "$work/seen"))"
    exit 0
fi

# Only one hack, ours, added to the list as the README says; no fading and no locking to wait for.
echo "$line" > "$work/line"
awk '/^\*programs:/ { f = 1 } f { print } f && !/\\$/ { exit }' /etc/X11/app-defaults/XScreenSaver \
    | sed -e 's/^\*programs:/programs:/' -e "/^programs:/r $work/line" > "$work/programs"
grep -q '^programs:' "$work/programs" || fail "no programs list in XScreenSaver's defaults"
printf 'mode:\t\tone\nselected:\t0\nlock:\t\tFalse\nsplash:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\n\n' \
    | cat - "$work/programs" > "$home/.xscreensaver"
chown "$user:" "$home/.xscreensaver"

"${as_user[@]}" xscreensaver --no-splash > "$work/log" 2>&1 & daemon=$!
wait_until 30 "${as_user[@]}" xscreensaver-command --activate >/dev/null 2>&1 || { cat "$work/log" >&2; fail "XScreenSaver did not activate"; }
find_hack() { hack=$(pgrep -u "$user" -f "^tumblewisp-saver( |$)" | head -n1) && [ -n "$hack" ]; }
wait_until 30 find_hack || { cat "$work/log" >&2; fail "XScreenSaver did not start the saver"; }
[ "$(tr '\0' ' ' < "/proc/$hack/cmdline")" = "$command " ] || fail "started as $(tr '\0' ' ' < "/proc/$hack/cmdline")"

# The hack draws into XScreenSaver's window, which covers the screen.
window=$(tr '\0' '\n' < "/proc/$hack/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
[ -n "$window" ] || fail "no XSCREENSAVER_WINDOW given"
geometry() { xwininfo "$@" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
[ "$(geometry -id "$window")" = "$(geometry -root)" ] \
    || fail "the saver's window is $(geometry -id "$window"), the screen $(geometry -root)"
wait_until 30 "$shot_tool" swarm root > "$work/seen" || { shot root; cat "$work/seen" >&2; fail "the screen shows no swarm"; }
shot root

"${as_user[@]}" xscreensaver-command --deactivate >/dev/null
wait_until 20 gone "$hack" || fail "the saver still runs after XScreenSaver was deactivated"
hack=
echo "1 passed, 0 failed (screen $(tail -n1 "$work/seen"))"
