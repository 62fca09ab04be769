// SPDX-License-Identifier: MIT
#pragma once
// How the scene fills a window or a movie frame of any size, from a 200 x 150 preview to an 8K
// monitor: the box keeps about the main window's 640 x 480 pixels and takes the window's shape, and
// its picture is enlarged or reduced by a whole factor, so every window pixel shows whole box pixels. Memory stays
// bounded in any window: the picture is at most an 8K screen's pixels (133 MB) and the box at most
// 32 times 640 x 480 (38 MB); a window beyond either shows the middle part that fits, black around.

#include "gfx/Canvas.h"

#include <cstddef>
#include <cstdint>

struct TSceneLayout {
    int32_t BoxWidth = 0;
    int32_t BoxHeight = 0;
    // One of the two is 1: a box pixel becomes Enlarge x Enlarge window pixels, or a block of
    // Reduce x Reduce box pixels becomes one.
    int32_t Enlarge = 1;
    int32_t Reduce = 1;
    // Where the picture's top-left corner lies in the window; the strips around it stay black.
    int32_t Left = 0;
    int32_t Top = 0;

    int32_t PictureWidth() const { return BoxWidth * Enlarge / Reduce; }
    int32_t PictureHeight() const { return BoxHeight * Enlarge / Reduce; }
    bool operator==(const TSceneLayout&) const = default;
};

// The box for a window of at least one pixel each way: enlarged by the largest factor that keeps
// it at least 640 x 480, or, in a smaller window, reduced by the smallest factor that makes it so
// (at most 8, for windows only a few pixels across); the picture in the window's middle.
TSceneLayout LayoutFor(int32_t WindowWidth, int32_t WindowHeight);

// How a replay's scene, recorded at 640 x 480, is drawn again in a frame of Width x Height: as large
// as fits whole, centred, the strips around it black.
TZoom ZoomFor(int32_t Width, int32_t Height);

// Copies the box's picture, enlarged or reduced as Layout says, into Picture: pixels of the
// picture's size, rows BytesPerLine apart, 0xXXRRGGBB each; the padding of a row is left as it is.
void ShowScaled(const TSurface& Box, const TSceneLayout& Layout, uint8_t* Picture, size_t BytesPerLine);
