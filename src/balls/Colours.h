// SPDX-License-Identifier: MIT
#pragma once
// The toy's colours: the ball colours, and the palette that every 8-bit frame of them is kept in.

#include "gfx/Palette.h"

#include <cstdint>

// Colours in the palette that brush and pen indices choose from.
constexpr int32_t ColourCount = 12;
extern const TColour ColourTable[ColourCount];

// The 256 colours every 8-bit frame shares: black, the hue of each ball colour at 24 depths, and
// a 4 × 4 × 4 cube for the worm's colours.
const TPalette& FramePalette();
