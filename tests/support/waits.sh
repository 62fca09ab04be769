# SPDX-License-Identifier: MIT
# Sourced by the shell tests: waits for what a test looks for, with a time limit, never for a fixed
# time, so that they hold on a busy machine.

# Runs the rest of the line until it succeeds, for at most $1 seconds; a guard, not a pause.
wait_until() {
    local limit=$(( SECONDS + $1 ))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$limit" ] || return 1
        sleep 0.1
    done
}

# True when process $1 has ended.
gone() { ! kill -0 "$1" 2>/dev/null; }

# Ends each process named (empty names are skipped), by force where it does not end in 10 seconds.
end_processes() {
    local started
    for started in "$@"; do
        [ -n "$started" ] || continue
        kill "$started" 2>/dev/null || true
        wait_until 10 gone "$started" || kill -9 "$started" 2>/dev/null || true
    done
}

# True when window $1 has the keyboard focus.
focused_on() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# A digest of what window $1 shows.
picture_of() { import -window "$1" rgb:- 2>/dev/null | md5sum; }

# Waits until window $1 has shown $2 new pictures, each unlike the one before it (so at least $2
# paints), for at most a minute; false when it did not.
wait_for_paints() {
    local shown=$1 wanted=$2 seen=0 last now
    local limit=$(( SECONDS + 60 ))
    last=$(picture_of "$shown")
    while [ "$seen" -lt "$wanted" ]; do
        [ "$SECONDS" -lt "$limit" ] || return 1
        now=$(picture_of "$shown")
        if [ "$now" != "$last" ]; then
            seen=$(( seen + 1 ))
            last=$now
        fi
    done
}
