#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs the .deb, checks it with lintian (no warning, no error, programs hardened and stripped) and
# its dependencies against the libraries the programs link,
# installs and removes it with the README's commands, runs the program from PATH as a screen-saver
# host's preview would, and lets a new user with no settings of their own start the installed
# programs: they start from the first settings the package ships. Root records and exits, and
# nothing is written under /usr: removal leaves no trace.
# Usage: xvfb-run -a -s "-screen 0 1024x768x24 -noreset" deb_package_test.sh path/to/build README
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../support/waits.sh"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: only root can install a package"; exit 77; }
build=$1 readme=$2

# The README's commands, run as root as it says: packing in the build folder, the install line, and
# the removal its comment names.
readme_line() {
    local found
    found=$(sed -n '/^## Install/,/^## /p' "$readme" | grep -E "^[[:space:]]+$1") || fail "no '$1' line in the README's Install section"
    [ "$(wc -l <<<"$found")" -eq 1 ] || fail "more than one '$1' line in the README: $found"
    echo "$found"
}
pack_command=$(readme_line '\(cd build-release && cpack ' | sed -E 's/^[[:space:]]*\(cd build-release && (.*)\)[[:space:]]*$/\1/')
line=$(readme_line 'apt install ')
install_command=$(sed -E 's/^[[:space:]]*//; s/[[:space:]]+#.*$//' <<<"$line")
remove_command=$(sed -nE 's/.*# remove: (.*)$/\1/p' <<<"$line")
[ -n "$remove_command" ] || fail "the README's install line names no removal: $line"

# The package's name belongs to the machine, not to this run: a suite in another checkout packing
# and installing it too waits here for this one, and this one for it. The lock file stays, for the next.
exec 9> /run/lock/tumblewisp-package-test.lock
flock --wait 240 9 || fail "another run held the package test for 4 minutes"
if dpkg-query -W -f='${db:Status-Status}' tumblewisp 2>/dev/null | grep -qx installed; then
    echo "SKIP: a tumblewisp package is installed here already; it is left alone"
    exit 77
fi

work=$(mktemp -d)
chmod 755 "$work"
user="twdeb$$"
cleanup() {
    if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; wait_until 10 gone "$pid" || true; fi
    [ -z "${created:-}" ] || userdel "$user" 2>/dev/null || true
    dpkg -r tumblewisp > /dev/null 2>&1 || true
    [ -z "${deb:-}" ] || rm -f "$deb"
    rm -rf "$work"
}
trap cleanup EXIT

# Packed in the build folder, which the README's install command finds as ./build-release: a name
# that drifted from the README's fails.
ln -s "$build" "$work/build-release"
read -ra words <<<"$pack_command"
(cd "$build" && "${words[@]}" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "$pack_command"; }
deb=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$work/cpack.log")
[ -f "$deb" ] || { cat "$work/cpack.log"; fail "$pack_command made no package"; }

# Informational tags too: the programs are hardened and stripped as Debian's are.
lintian --tag-display-limit 0 --display-info "$deb" > "$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
grep -q '^[EW]:' "$work/lintian.log" && fail "lintian reports warnings or errors"
grep -qE '^I: [^ ]+ (hardening-no-|binary-has-unneeded-section)' "$work/lintian.log" && fail "lintian finds programs not hardened or not stripped"

# The package depends on the package of every library its programs link (the saver's RENDER
# library among them), so that each starts wherever the package is installed.
depends=$(dpkg-deb --field "$deb" Depends | sed 's/ ([^)]*)//g; s/, /\n/g')
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for program in tumblewisp tumblewisp-saver tumblewisp-render; do
    for library in $(objdump -p "$build/$program" | awk '$1 == "NEEDED" { print $2 }'); do
        owners=$({ dpkg -S "*/$multiarch/$library" 2>/dev/null || true; } | sed 's/: .*//; s/:[^,]*//g; s/, /\n/g')
        [ -n "$owners" ] || fail "no installed package holds $library, which $program links"
        grep -qxFf <(echo "$owners") <<<"$depends" \
            || fail "the package depends on none of $(echo $owners) ($library, linked by $program)"
    done
done

# apt answers its own question, as the person typing the command would, and waits for another
# install's lock rather than giving up at once.
cat > "$work/apt.conf" <<'EOF'
APT::Get::Assume-Yes "true";
DPkg::Lock::Timeout "240";
EOF
run_apt() {
    local words
    read -ra words <<<"$1"
    (cd "$work" && APT_CONFIG="$work/apt.conf" DEBIAN_FRONTEND=noninteractive "${words[@]}" < /dev/null > "$work/apt.log" 2>&1) \
        || { cat "$work/apt.log"; fail "$1"; }
}
run_apt "$install_command"
[ "$(command -v tumblewisp)" = /usr/bin/tumblewisp ] || fail "tumblewisp is not on PATH"
# Debian's machine-readable copyright format, granting the MIT licence to every file.
copyright=/usr/share/doc/tumblewisp/copyright
head -n1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    || fail "the copyright file is not in the machine-readable format"
grep -qx "License: MIT" "$copyright" || fail "the copyright file grants no MIT licence"
env -i PATH=/usr/bin:/bin HOME="$work" QT_QPA_PLATFORM=offscreen timeout 20 tumblewisp /p || fail "tumblewisp /p ended with $?"

# A new user, with no settings yet, starts the installed programs from PATH.
first_settings=/usr/share/tumblewisp/tumblewisp.INI
home="$work/home"
useradd --no-create-home --home-dir "$home" --shell /usr/sbin/nologin "$user"
created=yes
mkdir -p "$home/runtime"
cp "$XAUTHORITY" "$home/.Xauthority"
chown -R "$user:" "$home"
chmod 700 "$home" "$home/runtime"
as_user=(setpriv --reuid="$user" --regid="$user" --init-groups
         env -i HOME="$home" DISPLAY="$DISPLAY" XAUTHORITY="$home/.Xauthority" XDG_RUNTIME_DIR="$home/runtime"
         XDG_CONFIG_HOME="$home/.config" PATH=/usr/bin:/bin)

# The renderer paints what the first settings give, which differs from what no settings give.
render() {
    local frames="$work/$1.rgb"
    shift
    "${as_user[@]}" tumblewisp-render --seed 3 --frames 2 "$@" - > "$frames" || fail "tumblewisp-render $* ended with $?"
}
printf '[Settings]\n' > "$work/none.INI"
render own
render first --settings "$first_settings"
render none --settings "$work/none.INI"
cmp -s "$work/own.rgb" "$work/first.rgb" || fail "tumblewisp-render did not start from $first_settings"
cmp -s "$work/own.rgb" "$work/none.rgb" && fail "the first settings paint what no settings paint"

# The window reads its settings as it opens and saves them as it closes (a kill closes it as its
# close box does): what it saves is what it read.
"${as_user[@]}" tumblewisp & pid=$!
find_window() { window=$(xdotool search --onlyvisible --name '^FormBalls$' 2>/dev/null | head -1) && [ -n "$window" ]; }
wait_until 60 find_window || fail "no window named FormBalls"
kill "$pid"
wait_until 30 gone "$pid" || fail "tumblewisp did not end when killed"
wait "$pid" || fail "tumblewisp ended with $?"
pid=
settings="$home/.config/tumblewisp/tumblewisp.INI"
[ "$(tr -d '\r' < "$settings")" = "$(tr -d '\r' < "$first_settings")" ] \
    || fail "tumblewisp did not start from $first_settings: it saved $(cat "$settings")"

# Root may write /usr/bin, yet the installed copy keeps its files in root's own folders: Record,
# some pictures, then Exit, which writes the movie and the settings.
root_home="$work/root"
mkdir -m 700 "$root_home" "$root_home/runtime"
env -i HOME="$root_home" DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" XDG_RUNTIME_DIR="$root_home/runtime" PATH=/usr/bin:/bin \
    tumblewisp & pid=$!
wait_until 60 find_window || fail "no window named FormBalls for root"
click_at() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
click_at 324 500
wait_for_paints "$window" 5 || fail "the window stopped painting while recording"
click_at 68 512
wait_until 60 gone "$pid" || fail "Exit did not end tumblewisp"
wait "$pid" || fail "tumblewisp ended with $?"
pid=
[ -s "$root_home/tmp.avi" ] || fail "root's recording is not in root's home: $(ls -A "$root_home")"
[ -f "$root_home/.config/tumblewisp/tumblewisp.INI" ] || fail "root's settings are not in root's config folder"

files=$(dpkg -L tumblewisp | sort)
run_apt "$remove_command"
while read -r file; do
    if [ -f "$file" ]; then fail "$file stayed after removal"; fi
done <<<"$files"
left=$(find /usr \( -iname '*tumblewisp*' -o -path /usr/bin/tmp.avi \) -print 2>/dev/null)
[ -z "$left" ] || fail "left under /usr after removal: $left"
echo "1 passed, 0 failed"
