#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs the .deb, checks it with lintian, installs it, runs the program from PATH as a screen-saver
# host's preview would, and removes it again without a trace.
# Usage: deb_package_test.sh path/to/build
set -euo pipefail

fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "SKIP: only root can install a package"; exit 77; }
# The package's name belongs to the machine, not to this run: a suite in another checkout packing
# and installing it too waits here for this one, and this one for it. The lock file stays, for the next.
exec 9> /run/lock/tumblewisp-package-test.lock
flock --wait 240 9 || fail "another run held the package test for 4 minutes"
if dpkg-query -W -f='${db:Status-Status}' tumblewisp 2>/dev/null | grep -qx installed; then
    echo "SKIP: a tumblewisp package is installed here already; it is left alone"
    exit 77
fi

work=$(mktemp -d)
trap 'dpkg -r tumblewisp > /dev/null 2>&1 || true; rm -rf "$work"' EXIT
(cd "$work" && cpack -G DEB --config "$1/CPackConfig.cmake" > cpack.log 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/tumblewisp_*.deb)

lintian --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
grep -q '^E:' "$work/lintian.log" && fail "lintian reports errors"

# dpkg waits for nobody: another install holding its lock is waited out here.
dpkg_retrying() {
    for _ in $(seq 60); do
        dpkg "$@" > "$work/dpkg.log" 2>&1 && return
        grep -q 'lock' "$work/dpkg.log" || { cat "$work/dpkg.log"; return 1; }
        sleep 2
    done
    cat "$work/dpkg.log"
    return 1
}
dpkg_retrying -i "$deb" || fail "dpkg -i"
[ "$(command -v tumblewisp)" = /usr/bin/tumblewisp ] || fail "tumblewisp is not on PATH"
# Debian's machine-readable copyright format, granting the MIT licence to every file.
copyright=/usr/share/doc/tumblewisp/copyright
head -n1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    || fail "the copyright file is not in the machine-readable format"
grep -qx "License: MIT" "$copyright" || fail "the copyright file grants no MIT licence"
env -i PATH=/usr/bin:/bin HOME="$work" QT_QPA_PLATFORM=offscreen timeout 20 tumblewisp /p || fail "tumblewisp /p ended with $?"
files=$(dpkg -L tumblewisp | sort)
dpkg_retrying -r tumblewisp || fail "dpkg -r"
while read -r file; do
    if [ -f "$file" ]; then fail "$file stayed after removal"; fi
done <<<"$files"
echo "1 passed, 0 failed"
