// SPDX-License-Identifier: MIT
#pragma once
// A line of small text drawn without a font library, for a frame rate over a picture: white
// glyphs 5 x 7 pixels on a black strip, each pixel a block of Scale x Scale.

#include "gfx/Canvas.h"

#include <cstdint>
#include <string_view>

// Draws Text with its bottom-left corner at Left, Bottom of Surface, clipped to it. Characters
// other than digits, "FPS:.-" and space show as spaces.
void DrawSmallText(TSurface& Surface, int32_t Left, int32_t Bottom, std::string_view Text, int32_t Scale);
