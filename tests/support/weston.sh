# SPDX-License-Identifier: MIT
# Sourced by the tests that run a program under weston without a screen; needs waits.sh and fail.

# Starts weston in folder $1 with the further options given, its socket in a runtime folder of its
# own there; sets XDG_RUNTIME_DIR, display (the socket's name) and compositor (its process).
start_weston() {
    local work=$1
    shift
    export XDG_RUNTIME_DIR="$work/run"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    display="wayland-tumblewisp-$$"
    weston --no-config --backend=headless-backend.so --socket="$display" --idle-time=0 "$@" \
        > "$work/weston.txt" 2>&1 & compositor=$!
    wait_until 30 test -S "$XDG_RUNTIME_DIR/$display" || fail "weston did not start: $(cat "$work/weston.txt")"
}
