#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's picture is what scripts/make-picture draws today: when the drawing changes, this
# says to make the picture again.
#   picture_test.sh MAKE_PICTURE RENDERER PICTURE
set -euo pipefail
make_picture=$1 renderer=$2 picture=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_picture" "$renderer" "$work/new.png"
pixels() { ffmpeg -v error -i "$1" -f rawvideo -pix_fmt rgb24 - | md5sum; }
[ "$(pixels "$work/new.png")" = "$(pixels "$picture")" ] \
    || { echo "$picture is out of date: run scripts/make-picture"; exit 1; }
