# SPDX-License-Identifier: MIT
# Sourced by the real-window tests: starts a window manager, then a copy of the program in a folder
# of its own, with the settings given, and waits for its window. Sets home, pid and window; fail
# ends the test; program_env holds the variables the program was started with.
# Usage: start_window path/to/tumblewisp settings-text [command that runs the program...]
#        start_window_with_file path/to/tumblewisp settings-file [command that runs the program...]

fail() { echo "FAIL: $*"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/../support/waits.sh"

# twm, as a person's desktop would have one: it adds a frame with a title bar and moves the focus.
start_window_manager() {
    twm >/dev/null 2>&1 & wm=$!
    wait_until 30 twm_is_up || fail "twm did not start"
}
# twm makes its menus and icon manager once it manages the screen; the fresh server has no other window.
twm_is_up() { [ "$(xwininfo -root -children | sed -n 's/^ *\([0-9]*\) child.*/\1/p')" -gt 0 ]; }

# Ends what the test started, the program last of all by force, then removes its folder.
cleanup() {
    end_processes "${other:-}" "${pid:-}"
    kill "${wm:-}" 2>/dev/null || true
    rm -rf "$home" || true
}

start_window() {
    start_window_with_file "$1" <(printf '%b' "$2") "${@:3}"
}

# As start_window, with a copy of the settings file $2.
start_window_with_file() {
    home=$(mktemp -d)
    trap cleanup EXIT
    start_window_manager
    # A copy of its own, so that the settings and movie beside the real executable stay untouched.
    cp "$1" "$home/tumblewisp"
    # Its home folder too, where it keeps its single-instance marker, and its runtime and temporary
    # folders, where it listens for a second start.
    mkdir -m 700 "$home/run"
    program_env=(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home")
    start_program_with_file "${@:2}"
}

# Starts the copy in $home again, once the one before has ended, with the settings given.
# Usage: start_program settings-text [command that runs the program...]
start_program() {
    start_program_with_file <(printf '%b' "$1") "${@:2}"
}

# As start_program, with a copy of the settings file $1.
start_program_with_file() {
    rm -f "$home/tumblewisp.INI"
    cp "$1" "$home/tumblewisp.INI"
    env "${program_env[@]}" "${@:2}" "$home/tumblewisp" & pid=$!
    window=
    wait_until 60 find_window '^FormBalls$' || fail "no window named FormBalls"
    window=$found
    # Painting: the window is mapped, framed and takes input.
    wait_for_paints "$window" 1 || fail "the window shows nothing"
}

# Sets found to the visible window whose name matches $1, if there is one.
find_window() { found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$found" ]; }

# Waits for the program's message box (its windows are named tumblewisp) and sets box; fails when
# the program ends first.
wait_for_box() {
    wait_until "$1" box_or_end || fail "no message box"
    if ! find_window '^tumblewisp$'; then
        local status=0
        wait "$pid" || status=$?
        fail "the program ended with status $status before it showed a box"
    fi
    box=$found
}
box_or_end() { find_window '^tumblewisp$' || gone "$pid"; }

# Closes the message box as a person would: the pointer over it, then Enter on its OK button; the
# program must go on painting.
close_box() {
    xdotool mousemove --window "$box" 20 20
    wait_until 10 focused_on "$box" || fail "the box did not take the focus"
    xdotool key Return
    wait_until 10 box_closed || fail "the box stayed"
    wait_for_paints "$window" 2 || fail "the window stopped painting after the box"
    gone "$pid" && fail "closing the box ended the program"
    return 0
}
box_closed() { ! find_window '^tumblewisp$'; }

# The window manager's frame around a window: the window's ancestor whose parent is the root.
frame_of() {
    local w=$1 tree
    while tree=$(xwininfo -tree -id "$w") && ! grep -q 'Parent window id: .*(the root window)' <<<"$tree"; do
        w=$(sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")
    done
    echo "$w"
}

# Window ids as xwininfo prints them.
hex() { printf '0x%x\n' "$1"; }
# True when frame $1 lies above frame $2: xwininfo lists the root's children from the top down.
above() {
    local top
    top=$(xwininfo -root -children | grep -oE '^ +0x[0-9a-f]+' | tr -d ' ' | grep -m1 -xE "$(hex "$1")|$(hex "$2")")
    [ "$top" = "$(hex "$1")" ]
}
# Another program's window over the whole of the window in frame $frame; sets other and cover (its frame).
cover_window() {
    [ -z "${other:-}" ] || { kill "$other"; wait_until 10 gone "$other" || fail "the cover stayed"; }
    xmessage -geometry 1000x740+0+0 "cover" & other=$!
    wait_until 30 find_window '^xmessage$' || fail "no covering window"
    cover=$(frame_of "$found")
    wait_until 10 above "$cover" "$frame" || fail "the cover is not above the window"
}

# Clicks at X,Y of the window's client area.
click_at() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# Exit, and the program must end.
click_exit() {
    click_at 68 512
    wait_until 30 gone "$pid" || fail "Exit did not end the program"
    wait "$pid" || fail "exit code $?"
}
