# Sourced by the real-window tests: starts a copy of the program in a folder of its own, with the
# settings given, and waits for its window. Sets home, pid and window; fail ends the test.
# Usage: start_window path/to/tumblewisp settings-text

fail() { echo "FAIL: $*"; exit 1; }

start_window() {
    home=$(mktemp -d)
    trap 'kill "${pid:-}" 2>/dev/null || true; rm -rf "$home"' EXIT
    # A copy of its own, so that the settings and movie beside the real executable stay untouched.
    cp "$1" "$home/tumblewisp"
    # Its own home and runtime folder too: the instance marker and any per-user file stay in there.
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    printf '%b' "$2" > "$home/tumblewisp.INI"
    "$home/tumblewisp" & pid=$!
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --name '^FormBalls$' 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window named FormBalls"
    # Give the window a moment to take input once it is mapped.
    sleep 1
}

# Exit, and the program must end.
click_exit() {
    xdotool mousemove 161 698 click 1
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
    wait "$pid" || fail "exit code $?"
}
