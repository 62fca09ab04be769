#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's two commands where they must refuse: started by sh, and run by a non-root user
# without sudo while a package is missing (which must name the package and the command for root);
# and scripts/start where all is in place: quiet, and building every program the README names.
# Usage: setup_scripts_test.sh path/to/scripts path/to/README.md
set -euo pipefail

fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d)
trap 'userdel "${user:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$1" "$work/scripts"
chmod -R a+rX "$work"

for script in start test; do
    if output=$(sh "$work/scripts/$script" 2>&1); then fail "sh scripts/$script succeeded: $output"; fi
    grep -q "needs bash" <<<"$output" || fail "sh scripts/$script said: $output"
done

# With every package in place, scripts/start says nothing after its first build, and builds each
# program the README tells a user to try from build/. Fakes of dpkg-query and cmake stand in.
mkdir "$work/fakes"
cat > "$work/fakes/dpkg-query" <<'FAKE'
#!/bin/bash
for package in "${@: -$(($# - 2))}"; do echo "$package installed"; done
FAKE
cat > "$work/fakes/cmake" <<'FAKE'
#!/bin/bash
echo "$*" >> "$(dirname "$0")/cmake.log"
[ "$1" = -S ] && touch "$4/CMakeCache.txt"
[ "$1" = --build ] && printf '#!/bin/sh\nexit 0\n' > "$2/tumblewisp" && chmod 755 "$2/tumblewisp"
exit 0
FAKE
chmod 755 "$work/fakes/dpkg-query" "$work/fakes/cmake"
first=$(PATH="$work/fakes:$PATH" bash "$work/scripts/start" 2>&1) || fail "scripts/start failed: $first"
again=$(PATH="$work/fakes:$PATH" bash "$work/scripts/start" 2>&1) || fail "scripts/start failed again: $again"
[ -z "$again" ] || fail "scripts/start said something with all in place: $again"
built=$(sed -n 's/.*--target //p' "$work/fakes/cmake.log" | tail -n1)
for program in $(grep -o 'build/tumblewisp[a-z-]*' "$2" | sort -u); do
    grep -qw -- "${program#build/}" <<<"$built" || fail "the README has $program, scripts/start builds only: $built"
done
rm -rf "$work/build"

[ "$(id -u)" -eq 0 ] || { echo "SKIP: only root can create the test's user"; exit 77; }
user="twsetup$$"
useradd --no-create-home --home-dir "$work" --shell /bin/bash "$user"
# A dpkg-query that finds every package but the compiler, and no sudo on the path.
mkdir "$work/bin"
cat > "$work/bin/dpkg-query" <<'FAKE'
#!/bin/bash
for package in "${@: -$(($# - 2))}"; do [ "$package" = g++ ] || echo "$package installed"; done
FAKE
chmod 755 "$work/bin/dpkg-query"
for tool in bash env dirname awk id cat; do ln -s "$(command -v $tool)" "$work/bin/$tool"; done

if output=$(setpriv --reuid="$user" --regid="$user" --init-groups env -i HOME="$work" PATH="$work/bin" \
                bash "$work/scripts/start" 2>&1); then
    fail "scripts/start succeeded without the compiler: $output"
fi
grep -q "These packages are missing: g++$" <<<"$output" || fail "the missing package is not named: $output"
grep -q "^    apt-get update && apt-get install -y g++$" <<<"$output" || fail "no command for root: $output"
[ -e "$work/build" ] && fail "scripts/start went on to build"
echo "1 passed, 0 failed"
