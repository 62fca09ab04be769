# SPDX-License-Identifier: MIT
# Sourced by the shell tests that run programs as a user made for the test, which only root can
# make; needs waits.sh.

# Makes user $1 with home folder $2, or ends the test as skipped (77) where it cannot.
make_test_user() {
    useradd --system --no-create-home --home-dir "$2" --shell /usr/sbin/nologin "$1" 2>/dev/null \
        || { echo "SKIP: cannot create the user $1"; exit 77; }
    test_user=$1
}

test_user_gone() { ! pgrep -u "$test_user" >/dev/null; }

# Removes the user made, once none of its processes is left (the last of them ended by force).
remove_test_user() {
    [ -n "${test_user:-}" ] || return 0
    wait_until 20 test_user_gone || pkill -KILL -u "$test_user" || true
    wait_until 20 test_user_gone || true
    userdel "$test_user" || true
}
