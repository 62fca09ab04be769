#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs into a staging folder as a package build does, and checks that every file is where the
# desktop's conventions look for it and that the desktop entry and the metainfo validate.
# Usage: install_tree_test.sh path/to/build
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
