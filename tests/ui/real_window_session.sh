# Sourced by the real-window tests: starts a window manager, then a copy of the program in a folder
# of its own, with the settings given, and waits for its window. Sets home, pid and window; fail
# ends the test.
# Usage: start_window path/to/tumblewisp settings-text [command that runs the program...]

fail() { echo "FAIL: $*"; exit 1; }

# twm, as a person's desktop would have one: it adds a frame with a title bar and moves the focus.
start_window_manager() {
    twm >/dev/null 2>&1 & wm=$!
    for _ in $(seq 50); do xwininfo -root -children | grep -q '"TWM' && break; sleep 0.1; done
}

# Ends what the test started, the program last of all by force, then removes its folder.
cleanup() {
    for started in ${other:-} ${pid:-}; do
        kill "$started" 2>/dev/null || true
        for _ in $(seq 30); do kill -0 "$started" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$started" 2>/dev/null || true
    done
    kill "${wm:-}" 2>/dev/null || true
    rm -rf "$home" || true
}

start_window() {
    home=$(mktemp -d)
    trap cleanup EXIT
    start_window_manager
    # A copy of its own, so that the settings and movie beside the real executable stay untouched.
    cp "$1" "$home/tumblewisp"
    printf '%b' "$2" > "$home/tumblewisp.INI"
    # Its home folder too, where it keeps its single-instance marker.
    mkdir -m 700 "$home/run"
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" "${@:3}" "$home/tumblewisp" & pid=$!
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --name '^FormBalls$' 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window named FormBalls"
    # Give the window a moment to take input once it is mapped.
    sleep 1
}

# The window manager's frame around a window: the window's ancestor whose parent is the root.
frame_of() {
    local w=$1 tree
    while tree=$(xwininfo -tree -id "$w") && ! grep -q 'Parent window id: .*(the root window)' <<<"$tree"; do
        w=$(sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")
    done
    echo "$w"
}

# Clicks at X,Y of the window's client area.
click_at() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# Exit, and the program must end.
click_exit() {
    click_at 68 512
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
    wait "$pid" || fail "exit code $?"
}
