#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source tree's rooms point down, and the check finds a planted upward include and link.
#   check_rooms_test.sh CHECK SOURCE_ROOT
set -euo pipefail
check=$1 root=$2

"$check" "$root" || { echo "the source tree has upward includes or links"; exit 1; }

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$root/src" "$copy/"
echo '#include "render/Renderer.h"' >> "$copy/src/scene/Scene.cpp"
sed -i 's/^target_link_libraries(worms PUBLIC gfx)$/target_link_libraries(worms PUBLIC gfx scene)/' "$copy/src/worms/CMakeLists.txt"
if report=$("$check" "$copy"); then
    echo "an upward include and link were not found"
    exit 1
fi
grep -q 'src/scene/Scene.cpp:[0-9]*: scene uses render' <<< "$report" || { echo "missed the include: $report"; exit 1; }
grep -q 'src/worms/CMakeLists.txt:[0-9]*: worms uses scene' <<< "$report" || { echo "missed the link: $report"; exit 1; }
