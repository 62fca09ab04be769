// SPDX-License-Identifier: MIT
#pragma once
// Counting what a drawing left on a surface.

#include "gfx/Canvas.h"

#include <cstdint>

inline int32_t CountPixels(const TSurface& Surface, TColour Colour) {
    int32_t Count = 0;
    for (int32_t Y = 0; Y < Surface.Height(); ++Y)
        for (int32_t X = 0; X < Surface.Width(); ++X) Count += Surface.Pixel(X, Y) == Colour;
    return Count;
}

inline int32_t CountLitPixels(const TSurface& Surface) {
    return Surface.Width() * Surface.Height() - CountPixels(Surface, 0);
}
