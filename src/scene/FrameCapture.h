// SPDX-License-Identifier: MIT
#pragma once
// The one way a painted picture becomes an 8-bit frame, for the window's recording and the
// renderer's outputs alike, or the red, green and blue bytes of a raw frame.

#include "gfx/Bitmap.h"

#include <cstdint>
#include <memory>
#include <span>

// A black 8-bit frame of the given size, on the frame palette.
std::unique_ptr<TBitmap> MakeFrame(int32_t Width, int32_t Height);
// Copies Picture into Frame, each pixel as the palette's nearest colour.
void CaptureInto(TBitmap& Frame, TSurface& Picture);
// The same for the rows from Top to before Bottom of a frame of the picture's size alone: bands
// of one frame may be captured at once on different threads.
void CaptureRows(TBitmap& Frame, TSurface& Picture, int32_t Top, int32_t Bottom);
// The rows from Top to before Bottom of a screen Picture as red, green and blue bytes into Frame,
// which holds the whole picture that way, top row first.
void CaptureRgbRows(std::span<uint8_t> Frame, const TSurface& Picture, int32_t Top, int32_t Bottom);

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
