// SPDX-License-Identifier: MIT
#include "movie/DIBitmap.h"

#include "base/Errors.h"

namespace {

// Turns bitmaps into uncompressed DIB headers and pixel rows. FillBitmapInfoHeader derives the
// header that both the sizes and the pixel copies rest on, so buffers sized by CalcDibSizes match
// what ExtractDibBits requests. TDibFrames fixes its header and buffers from the first frame, then
// copies later frames into the same pixel buffer.
constexpr int32_t TrueColourBits = 24;

}  // namespace

void FillBitmapInfoHeader(const TBitmap& Bitmap, TBitmapInfoHeader& Header, int32_t& ColourCount) {
    const TBitmapDescription Description = GetObject(Bitmap);
    Header.biSize = BitmapInfoHeaderSize;
    Header.biWidth = Description.bmWidth;
    Header.biHeight = Description.bmHeight;
    const int32_t BitCount = CheckedMul<int32_t>(Description.bmPlanes, Description.bmBitsPixel);
    Header.biBitCount = CheckedCast<uint16_t>(BitCount);
    // 8 bits give 256; 32 bits give 0, as the count would overflow int32_t.
    ColourCount = BitCount < 31 ? int32_t{1} << BitCount : 0;
    Header.biPlanes = 1;
    Header.biXPelsPerMeter = 0;
    Header.biYPelsPerMeter = 0;
    Header.biClrUsed = BitCount <= 8 ? static_cast<uint32_t>(ColourCount) : 0;
    Header.biClrImportant = 0;
    Header.biCompression = BI_RGB;
    // Comes before the row size, which depends on the output depth; ColourCount keeps the source
    // depth's value.
    if (BitCount == 16 || BitCount == 32) Header.biBitCount = TrueColourBits;
    // Whole rows of 32-bit words.
    const int32_t RowBits = CheckedAdd<int32_t>(CheckedMul<int32_t>(Header.biWidth, Header.biBitCount), 31);
    // 5 pixels at 24 bits: 120 + 31 = 151, so 4 words, 16 bytes a row.
    Header.biSizeImage = CheckedCast<uint32_t>(CheckedMul<int32_t>(CheckedMul<int32_t>(RowBits / 32, 4), Header.biHeight));
}

void CalcDibSizes(const TBitmap& Bitmap, int32_t& InfoSize, int32_t& ImageSize, int32_t& ColourCount) {
    TBitmapInfoHeader Header;
    FillBitmapInfoHeader(Bitmap, Header, ColourCount);
    // 24-bit output, including converted 16- and 32-bit pictures, carries no colour table.
    InfoSize = Header.biBitCount == TrueColourBits
                   ? BitmapInfoHeaderSize
                   : CheckedAdd<int32_t>(BitmapInfoHeaderSize, CheckedMul<int32_t>(RgbQuadSize, ColourCount));
    ImageSize = CheckedCast<int32_t>(Header.biSizeImage);
}

bool ExtractDibBits(const TBitmap& Bitmap, std::span<uint8_t> Format, std::span<uint8_t> Bits) {
    TBitmapInfoHeader Header;
    int32_t ColourCount;
    FillBitmapInfoHeader(Bitmap, Header, ColourCount);
    // GetDIBits is handed Format, so the header must already be in it.
    StoreBitmapInfoHeader(Header, Format);
    return GetDIBits(Bitmap, 0, Header.biHeight, Bits, Format, DIB_RGB_COLORS) != 0;
}

TDibFrames::TDibFrames(const TBitmap& FirstFrame) {
    int32_t InfoSize, ImageSize, ColourCount;
    CalcDibSizes(FirstFrame, InfoSize, ImageSize, ColourCount);
    FFormat.assign(static_cast<std::size_t>(InfoSize), 0);
    FBits.assign(static_cast<std::size_t>(ImageSize), 0);
    ExtractDibBits(FirstFrame, FFormat, FBits);
    FillBitmapInfoHeader(FirstFrame, FHeader, ColourCount);
}

// The span views FBits, so the next call overwrites it.
std::span<const uint8_t> TDibFrames::Bits(const TBitmap& Frame) {
    CopyDibRows(Frame, FHeader, 0, FHeader.biHeight, FBits);
    return FBits;
}
