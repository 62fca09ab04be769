// SPDX-License-Identifier: MIT
#pragma once
// Bitmaps of the window library: a picture in a chosen pixel format with a canvas to draw on, and
// the device-independent copy of its pixels that movie files hold.

#include "gfx/Canvas.h"

#include <cstdint>
#include <memory>
#include <span>

enum class TPixelFormat { pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit };

// Up to 8 bits a pixel holds palette indices: 1 and 4 bits a pixel share one palette each, and
// 8 bits a pixel take the palette they are given, as the program's frames bring their own colours;
// deeper bitmaps hold colours. New pixels are black.
class TBitmap {
public:
    TBitmap();  // 32 bits a pixel, 0 × 0
    // Its canvas draws on its own surface, so a bitmap stays where it was made.
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat Value);
    int32_t Width() const { return FSurface.Width(); }
    void SetWidth(int32_t Value);
    int32_t Height() const { return FSurface.Height(); }
    void SetHeight(int32_t Value);
    // The palette at 8 bits a pixel, kept by reference; set before the format becomes 8 bits.
    void SetPalette(const TPalette& Value);
    // Made anew, with the default pen and brush, whenever the format or size changes.
    TCanvas& Canvas() { return *FCanvas; }
    const TSurface& Surface() const { return FSurface; }
    TSurface& Surface() { return FSurface; }

private:
    void Recreate(TPixelFormat Format, int32_t Width, int32_t Height);

    TPixelFormat FPixelFormat;
    const TPalette* FEightBitPalette = nullptr;
    TSurface FSurface;
    std::unique_ptr<TCanvas> FCanvas;
};

// What a bitmap says of itself.
struct TBitmapDescription {
    int32_t bmWidth;
    int32_t bmHeight;
    uint16_t bmPlanes;
    uint16_t bmBitsPixel;
};

TBitmapDescription GetObject(const TBitmap& Bitmap);

// The 40-byte header of a device-independent bitmap, before its colour table.
struct TBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

constexpr int32_t BitmapInfoHeaderSize = 40;
constexpr int32_t RgbQuadSize = 4;  // one colour table entry: blue, green, red, 0
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t DIB_RGB_COLORS = 0;

// The header as its 40 little-endian bytes at the start of Bytes, and back.
void StoreBitmapInfoHeader(const TBitmapInfoHeader& Header, std::span<uint8_t> Bytes);
TBitmapInfoHeader LoadBitmapInfoHeader(std::span<const uint8_t> Bytes);

// Copies ScanLines rows from StartScan, counted from the bottom, into Bits in the format the header
// at the start of Info asks for: the bitmap's own depth up to 8 bits (colour table written behind
// the header) or 24 bits for deeper bitmaps; rows bottom-up, each padded to 4 bytes. Returns the
// rows copied, 0 when the format is not one of those or a buffer is too small.
int32_t GetDIBits(const TBitmap& Bitmap, int32_t StartScan, int32_t ScanLines, std::span<uint8_t> Bits,
                  std::span<uint8_t> Info, uint32_t Usage);
// The rows alone, in the format Header asks for, for a writer that keeps the header it made once.
int32_t CopyDibRows(const TBitmap& Bitmap, const TBitmapInfoHeader& Header, int32_t StartScan, int32_t ScanLines,
                    std::span<uint8_t> Bits);
