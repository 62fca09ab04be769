#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs into a staging folder as a package build does, and checks that every file is where the
# desktop's conventions look for it and that the desktop entry and the metainfo validate.
# The man pages share one header with the project's version and one date, point at each other, and
# neither man nor lexgrog finds fault with them.
# Usage: install_tree_test.sh path/to/build VERSION
set -euo pipefail

fail() { echo "FAIL: $*"; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$1" --prefix /usr > "$stage.log" 2>&1 || { cat "$stage.log"; rm -f "$stage.log"; fail "install"; }
rm -f "$stage.log"

id=org.tumblewisp.Tumblewisp
for file in bin/tumblewisp share/tumblewisp/tumblewisp.INI share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/48x48/apps/$id.png \
            share/icons/hicolor/256x256/apps/$id.png share/man/man6/tumblewisp.6 \
            bin/tumblewisp-saver bin/tumblewisp-render share/xscreensaver/config/tumblewisp-saver.xml; do
    [ -f "$stage/usr/$file" ] || fail "no /usr/$file"
done
[ -x "$stage/usr/bin/tumblewisp" ] || fail "/usr/bin/tumblewisp is not executable"
# Only programs in bin: the first settings are shared data.
[ -z "$(find "$stage/usr/bin" -type f ! -perm -u+x)" ] || fail "files that are no programs in /usr/bin: $(ls "$stage/usr/bin")"

# Every program installed has its man page.
for program in "$stage"/usr/bin/*; do
    [ -x "$program" ] || continue
    name=$(basename "$program")
    [ -f "$stage/usr/share/man/man6/$name.6" ] || fail "$name has no man page in man6"
done

man6="$stage/usr/share/man/man6"
header='^\.TH ([A-Z-]+) 6 "([0-9]{4}-[0-9]{2}-[0-9]{2})" "Tumblewisp ([0-9.]+)" "Games"$'
dates=()
for page in "$man6"/*.6; do
    name=$(basename "$page" .6)
    [[ $(grep '^\.TH ' "$page") =~ $header ]] || fail "$name(6) has the header $(grep '^\.TH ' "$page")"
    [ "${BASH_REMATCH[1]}" = "${name^^}" ] && [ "${BASH_REMATCH[3]}" = "$2" ] \
        || fail "$name(6)'s header names ${BASH_REMATCH[1]} ${BASH_REMATCH[3]}, not ${name^^} $2"
    dates+=("${BASH_REMATCH[2]}")
    for other in "$man6"/*.6; do
        [ "$other" = "$page" ] || sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$page" | grep -q "^\.BR $(basename "$other" .6) (6)" \
            || fail "$name(6) does not point at $(basename "$other" .6)(6)"
    done
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "man warns about $name(6): $warnings"
    lexgrog "$page" > /dev/null || fail "lexgrog finds no name in $name(6)"
done
[ "$(printf '%s\n' "${dates[@]}" | sort -u | wc -l)" -eq 1 ] || fail "the man pages carry different dates: ${dates[*]}"
# tumblewisp(6) names the first settings where they are installed.
for file in "$stage"/usr/share/tumblewisp/*; do
    grep -q "^\.I /usr/share/tumblewisp/$(basename "$file")$" "$man6/tumblewisp.6" || fail "tumblewisp(6) does not name $file"
done

for size in 48 256; do
    file "$stage/usr/share/icons/hicolor/${size}x$size/apps/$id.png" | grep -q "PNG image data, $size x $size," \
        || fail "the ${size}x$size icon is not a $size × $size PNG"
done

# Under /usr/local too, the settings page goes where Debian's XScreenSaver reads them.
local_stage="$stage/local"
DESTDIR="$local_stage" cmake --install "$1" > "$stage.log" 2>&1 --prefix /usr/local || { cat "$stage.log"; fail "install"; }
rm -f "$stage.log"
[ -x "$local_stage/usr/local/bin/tumblewisp-saver" ] || fail "no /usr/local/bin/tumblewisp-saver"
[ -f "$local_stage/usr/share/xscreensaver/config/tumblewisp-saver.xml" ] \
    || fail "an install under /usr/local put the settings page where XScreenSaver does not read it"

desktop-file-validate "$stage/usr/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$stage/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo"
grep -q "<project_license>MIT</project_license>" "$stage/usr/share/metainfo/$id.metainfo.xml" || fail "the metainfo names no project licence"
grep -qx "Exec=tumblewisp" "$stage/usr/share/applications/$id.desktop" || fail "the desktop entry does not start tumblewisp"
echo "1 passed, 0 failed"
