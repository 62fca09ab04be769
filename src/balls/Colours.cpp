// SPDX-License-Identifier: MIT
#include "balls/Colours.h"

#include <array>

const TColour ColourTable[ColourCount] = {
    0x008000FF,  // rose
    0x00FF8080,  // light blue
    0x00FFFFFF,  // white
    0x00555555,  // dark grey
    0x0000FFFF,  // yellow
    0x00FF00FF,  // magenta
    0x00FF0000,  // blue
    0x0000FF00,  // bright green
    0x000000FF,  // red
    0x00FFFFFF,  // white
    0x00008000,  // green
    0x00000080,  // dark red
};

namespace {

// The hues of the ball colours, each darkened with depth along its own line to black: a new ball
// colour of a new hue adds its hue here.
constexpr std::array<TColour, 8> Hues = {
    0x8000FF,  // rose
    0xFF8080,  // light blue
    0xFFFFFF,  // grey, up to white
    0x00FFFF,  // yellow
    0xFF00FF,  // magenta
    0xFF0000,  // blue
    0x00FF00,  // green
    0x0000FF,  // red
};

} // namespace

const TPalette& FramePalette() {
    static const TPalette Palette(ShadePalette(Hues));
    return Palette;
}
