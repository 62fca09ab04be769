// SPDX-License-Identifier: MIT
#pragma once
// The one way a painted picture becomes an 8-bit frame, for the window's recording and the
// renderer's outputs alike.

#include "gfx/Bitmap.h"

#include <cstdint>
#include <memory>

// A black 8-bit frame of the given size, on the frame palette.
std::unique_ptr<TBitmap> MakeFrame(int32_t Width, int32_t Height);
// Copies Picture into Frame, each pixel as the palette's nearest colour.
void CaptureInto(TBitmap& Frame, TSurface& Picture);

// One frame, of the drawing area's size unless told, captured into again and again.
class TFrameCapture {
public:
    TFrameCapture();
    TFrameCapture(int32_t Width, int32_t Height);
    const TBitmap& Capture(TSurface& Picture);
    // The last frame captured; black before the first.
    const TBitmap& Frame() const { return *FFrame; }

private:
    std::unique_ptr<TBitmap> FFrame;
};
