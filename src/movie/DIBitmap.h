// SPDX-License-Identifier: MIT
#pragma once
// A bitmap described and copied out as a device-independent bitmap, the form movie files hold.

#include "gfx/Bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

// The header for Bitmap; 16 and 32 bits a pixel are described as 24. ColourCount is 2 to the power
// of the bitmap's own bits a pixel, 0 where that does not fit 32 bits.
void FillBitmapInfoHeader(const TBitmap& Bitmap, TBitmapInfoHeader& Header, int32_t& ColourCount);
// Bytes of header and colour table, bytes of pixels, and the colour count.
void CalcDibSizes(const TBitmap& Bitmap, int32_t& InfoSize, int32_t& ImageSize, int32_t& ColourCount);
// Writes the header and colour table into Format and the pixels, rows bottom-up, into Bits; false
// when the pixels could not be copied.
bool ExtractDibBits(const TBitmap& Bitmap, std::span<uint8_t> Format, std::span<uint8_t> Bits);

// The format and pixel buffer of a movie's frames, made once from its first frame, so that each
// frame after it is only copied out.
class TDibFrames {
public:
    explicit TDibFrames(const TBitmap& FirstFrame);
    const TBitmapInfoHeader& Header() const { return FHeader; }
    // The header and colour table.
    std::span<const uint8_t> Format() const { return FFormat; }
    // Frame's pixels, rows bottom-up; a frame of another shape leaves the buffer as it was.
    std::span<const uint8_t> Bits(const TBitmap& Frame);

private:
    TBitmapInfoHeader FHeader{};
    std::vector<uint8_t> FFormat;
    std::vector<uint8_t> FBits;
};
