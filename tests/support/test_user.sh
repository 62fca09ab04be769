# SPDX-License-Identifier: MIT
# Sourced by the shell tests that run programs as a user made for the test, which only root can
# make; needs waits.sh.

# Makes user $1 with home folder $2, or ends the test as skipped (77) where it cannot.
make_test_user() {
    useradd --system --no-create-home --home-dir "$2" --shell /usr/sbin/nologin "$1" 2>/dev/null \
        || { echo "SKIP: cannot create the user $1"; exit 77; }
    test_user=$1
}

# Installs the saver $2 in folder $1 as a package puts it, with the first settings $3 in
# share/tumblewisp beside it, and readies the test user's home there with a private runtime folder;
# sets bin, home and runtime.
install_saver_for_test_user() {
    bin="$1/bin" home="$1/home" runtime="$1/home/runtime"
    mkdir -p "$bin" "$1/share/tumblewisp" "$runtime"
    install -m 755 "$2" "$bin/tumblewisp-saver"
    install -m 644 "$3" "$1/share/tumblewisp/tumblewisp.INI"
    chown -R "$test_user:" "$home"
    chmod 700 "$runtime"
}

test_user_gone() { ! pgrep -u "$test_user" >/dev/null; }

# Removes the user made, once none of its processes is left (the last of them ended by force).
remove_test_user() {
    [ -n "${test_user:-}" ] || return 0
    wait_until 20 test_user_gone || pkill -KILL -u "$test_user" || true
    wait_until 20 test_user_gone || true
    userdel "$test_user" || true
}
